// Under a bare X server (Xvfb, no window manager) the window-manager atoms do not
// exist yet; JUCE looks them up once when it first connects and then sets window
// properties with atom 0, which the server answers with a fatal BadAtom. A desktop
// always has them; here they are created before main() starts JUCE.

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <initializer_list>

namespace
{
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
        {
            std::fprintf (stderr, "no X display: run under xvfb-run\n");
            return;
        }

        for (const char* name : { "_NET_WM_PID", "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_FULLSCREEN", "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS",
                                  "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_WIN_HINTS", "KWM_WIN_DECORATION",
                                  "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" })
            XInternAtom (display, name, False);

        XSync (display, False);

        // Mesa's software driver is unloaded before the leak checker reports, which then
        // cannot name the driver's own allocations; kept loaded, they can be told apart.
        dlopen ("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }

    // Kept open: when its last client leaves, an X server resets and forgets its atoms.
    Display* display = nullptr;
};

const WindowManagerAtoms atoms;
} // namespace
