#include "editor/OpenGLSupport.h"

// The platform part of the editor: nothing here may include JUCE, whose names the
// X11 headers' macros would clash with.
#if defined(__linux__)
 #include <GL/glx.h>
 #include <X11/Xlib.h>
#endif

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace morvantis
{
namespace
{
struct Probe
{
    bool coreContext = false;
    std::string renderer;
};

#if defined(__linux__)
std::atomic<bool> probeFailedWithXError { false };

int noteXError (Display*, XErrorEvent*)
{
    probeFailedWithXError = true;
    return 0;
}

/** The renderer's name, the context made current on a small window that is never mapped. */
std::string rendererOf (Display* display, GLXFBConfig config, GLXContext context)
{
    std::string name;
    auto* visual = glXGetVisualFromFBConfig (display, config);
    if (visual == nullptr)
        return name;

    const auto root = RootWindow (display, visual->screen);
    XSetWindowAttributes attributes {};
    attributes.colormap = XCreateColormap (display, root, visual->visual, AllocNone);
    const auto window = XCreateWindow (display, root, 0, 0, 4, 4, 0, visual->depth, InputOutput, visual->visual,
                                       CWColormap, &attributes);

    probeFailedWithXError = false;
    XSync (display, False);
    const auto previousHandler = XSetErrorHandler (noteXError);
    if (glXMakeContextCurrent (display, window, window, context) && ! probeFailedWithXError)
    {
        if (const auto* renderer = reinterpret_cast<const char*> (glGetString (GL_RENDERER)))
            name = renderer;
        glXMakeContextCurrent (display, None, None, nullptr);
    }
    XSync (display, False);
    XSetErrorHandler (previousHandler);

    XDestroyWindow (display, window);
    XFreeColormap (display, attributes.colormap);
    XFree (visual);
    return name;
}

/** Creates (and drops) a 3.2 core context on a private connection to the display, and asks
    it, current on a small window that is never shown, which renderer it draws with. */
Probe probeCoreContext()
{
    Probe probe;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return probe;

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

            probe.coreContext = context != nullptr && ! probeFailedWithXError;
            if (probe.coreContext)
                probe.renderer = rendererOf (display, configs[0], context);
            if (context != nullptr)
                glXDestroyContext (display, context);
        }

        if (configs != nullptr)
            XFree (configs);
    }

    XCloseDisplay (display);
    return probe;
}
#else
// macOS always has a 3.2 core profile, drawn by the GPU; elsewhere JUCE's context reports its
// own failures.
Probe probeCoreContext() { return { true, {} }; }
#endif

const Probe& probed()
{
    static std::once_flag asked;
    static Probe answer;
    std::call_once (asked, [] { answer = probeCoreContext(); });
    return answer;
}
} // namespace

bool canCreateCoreOpenGLContext()
{
    return probed().coreContext;
}

bool isSoftwareOpenGLRenderer()
{
    return isSoftwareRendererName (probed().renderer.c_str());
}

const char* openGLRendererName()
{
    return probed().renderer.c_str();
}

bool isSoftwareRendererName (const char* name)
{
    for (const auto* software : { "llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR", "lavapipe",
                                  "Microsoft Basic Render", "Apple Software Renderer" })
        if (std::strstr (name, software) != nullptr)
            return true;
    return false;
}

} // namespace morvantis
