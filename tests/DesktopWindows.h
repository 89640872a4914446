#pragma once

// A look at the windows on the X server from outside the program that made them, as a desktop
// would have it: finding a window by its title, reading its title, icon and pixels, closing it.
// For the tests and benchmarks of the built app, under a private X server.

#include <juce_graphics/juce_graphics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Xlib's event-type macros would shadow JUCE's classes of the same names in the including file.
#undef KeyPress
#undef KeyRelease

#include <vector>

namespace morvantis::test
{

/** Our own connection to the X server, to look at the app's window as a desktop would. */
class Display
{
public:
    Display() : display (XOpenDisplay (nullptr)) {}
    ~Display() { if (display != nullptr) XCloseDisplay (display); }

    ::Display* get() const { return display; }

    /** The top-level window with this title, waiting up to 20 s for it to appear and be drawn. */
    Window findWindow (const juce::String& title)
    {
        Window found = 0;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
        while (found == 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            found = search (DefaultRootWindow (display), title);
            if (found == 0)
                juce::Thread::sleep (50);
        }
        return found;
    }

    juce::String titleOf (Window window) const
    {
        // JUCE writes the title as UTF8_STRING, which XFetchName does not return.
        XTextProperty property {};
        juce::String title;
        if (XGetWMName (display, window, &property) != 0 && property.value != nullptr)
        {
            title = juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (property.value)),
                                  (size_t) property.nitems);
            XFree (property.value);
        }
        return title;
    }

    /** The widths of the images in the window's _NET_WM_ICON, the icon desktops show. */
    std::vector<unsigned long> iconWidths (Window window) const
    {
        std::vector<unsigned long> widths;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const auto atom = XInternAtom (display, "_NET_WM_ICON", False);
        if (XGetWindowProperty (display, window, atom, 0, 1 << 24, False, XA_CARDINAL, &type, &format,
                                &count, &remaining, &data) == Success && data != nullptr)
        {
            const auto* values = reinterpret_cast<const unsigned long*> (data);
            for (unsigned long i = 0; i + 2 <= count;)
            {
                const auto width = values[i], height = values[i + 1];
                if (width == 0 || height == 0 || i + 2 + width * height > count)
                    break;
                widths.push_back (width);
                i += 2 + width * height;
            }
            XFree (data);
        }
        return widths;
    }

    juce::Image capture (Window window) const
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        auto* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};

        juce::Image shot (juce::Image::RGB, attributes.width, attributes.height, false);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                shot.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff),
                                                     (juce::uint8) (pixel & 0xff)));
            }
        XDestroyImage (image);
        return shot;
    }

    /** Marks the window minimised or back, as a window manager does (the WM_STATE property). */
    void setMinimised (Window window, bool minimised) const
    {
        const auto state = XInternAtom (display, "WM_STATE", False);
        const long value[] { minimised ? IconicState : NormalState, None };
        XChangeProperty (display, window, state, state, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (value), 2);
        XFlush (display);
    }

    /** Asks the window to close, as a desktop's close button does. */
    void close (Window window) const
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
        XFlush (display);
    }

private:
    Window search (Window parent, const juce::String& title)
    {
        Window root = 0, parentOfParent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
            return 0;

        Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes {};
            if (titleOf (children[i]) == title && XGetWindowAttributes (display, children[i], &attributes)
                && attributes.map_state == IsViewable)
                found = children[i];
            else
                found = search (children[i], title);
        }
        if (children != nullptr)
            XFree (children);
        return found;
    }

    ::Display* display;
};

} // namespace morvantis::test
