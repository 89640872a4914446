#include "editor/OpenGLSupport.h"

// The platform part of the editor: nothing here may include JUCE, whose names the
// X11 headers' macros would clash with.
#if defined(__linux__)
 #include <GL/glx.h>
 #include <X11/Xlib.h>
#endif

#include <atomic>
#include <mutex>

namespace morvantis
{
namespace
{
#if defined(__linux__)
std::atomic<bool> probeFailedWithXError { false };

int noteXError (Display*, XErrorEvent*)
{
    probeFailedWithXError = true;
    return 0;
}

/** Creates (and drops) a 3.2 core context on a private connection to the display. */
bool probeCoreContext()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    auto supported = false;
    int errorBase = 0, eventBase = 0, major = 0, minor = 0;

    if (glXQueryExtension (display, &errorBase, &eventBase) && glXQueryVersion (display, &major, &minor)
        && (major > 1 || minor >= 3))
    {
        const int configAttributes[] { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                                       GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                                       GLX_DEPTH_SIZE, 16, None };
        int numConfigs = 0;
        auto* configs = glXChooseFBConfig (display, DefaultScreen (display), configAttributes, &numConfigs);

        using CreateContextAttribs = GLXContext (*) (Display*, GLXFBConfig, GLXContext, Bool, const int*);
        const auto createContext = (CreateContextAttribs) glXGetProcAddressARB ((const GLubyte*) "glXCreateContextAttribsARB");

        if (configs != nullptr && numConfigs > 0 && createContext != nullptr)
        {
            const int contextAttributes[] { GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 2,
                                            GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None };

            // A refused version arrives as an X error, which must not reach the default
            // handler: that one ends the process.
            probeFailedWithXError = false;
            XSync (display, False);
            const auto previousHandler = XSetErrorHandler (noteXError);
            auto context = createContext (display, configs[0], nullptr, True, contextAttributes);
            XSync (display, False);
            XSetErrorHandler (previousHandler);

            supported = context != nullptr && ! probeFailedWithXError;
            if (context != nullptr)
                glXDestroyContext (display, context);
        }

        if (configs != nullptr)
            XFree (configs);
    }

    XCloseDisplay (display);
    return supported;
}
#else
// macOS always has a 3.2 core profile; elsewhere JUCE's context reports its own failures.
bool probeCoreContext() { return true; }
#endif
} // namespace

bool canCreateCoreOpenGLContext()
{
    static std::once_flag asked;
    static bool answer = false;
    std::call_once (asked, [] { answer = probeCoreContext(); });
    return answer;
}

} // namespace morvantis
