#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>

namespace morvantis
{

/** The editor's animated 3D core: the embedded crystal mesh, lit and textured, turning
    at a speed set by the filter cutoff and glowing with the oscillator levels.

    Frames are paced by the wall clock, not by the display: an ambient animation needs no more
    than 30 a second, and where OpenGL is drawn in software (every triangle costs the
    processor) the core draws a lighter mesh of the same art, without multisampling, at a lower
    rate. Nothing is drawn while the view cannot be seen (hidden, in a closed or minimised
    window, or of no size). With reduced motion (a per-user preference, from the view's context
    menu) the core stands still, and a frame is drawn only when the parameters it shows change.

    Built and destroyed on the message thread. Every GL object is created, used and
    released on the GL thread of the owned context; the parameters are read there
    through their atomics. If anything fails to build, the view shows its background.
*/
class GlbCosmicCore : public juce::Component,
                      public juce::SettableTooltipClient,
                      private juce::OpenGLRenderer,
                      private juce::Timer
{
public:
    /** What the core draws: by default the compiled-in assets and the shaders below. */
    struct Art
    {
        const void* mesh = nullptr;
        size_t meshSize = 0;
        const void* lightMesh = nullptr; // the same art, fewer triangles
        size_t lightMeshSize = 0;
        const void* baseColourJpeg = nullptr;
        size_t baseColourSize = 0;
        const void* emissiveJpeg = nullptr;
        size_t emissiveSize = 0;
        juce::String vertexShader, fragmentShader;

        static Art embedded();
    };

    /** How the core draws. */
    struct Quality
    {
        bool multisampling = true;
        bool lightMesh = false;
        int framesPerSecond = 30;

        /** For a renderer on the GPU, or in software. */
        static Quality forRenderer (bool software) noexcept;
    };

    explicit GlbCosmicCore (juce::AudioProcessorValueTreeState& state);
    GlbCosmicCore (juce::AudioProcessorValueTreeState& state, Art art);
    GlbCosmicCore (juce::AudioProcessorValueTreeState& state, Art art, Quality quality);
    ~GlbCosmicCore() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** True while every GL resource of the current context is built (any thread). */
    bool isReady() const noexcept { return ready.load(); }

    /** False where the display offers no OpenGL 3.2 core context: the view then only
        paints its background colour, and the rest of the editor works as ever. */
    bool isUsingOpenGL() const noexcept { return usingOpenGL; }

    const Quality& getQuality() const noexcept { return quality; }

    /** Frames drawn so far by the GL thread (any thread). */
    int getFramesDrawn() const noexcept { return framesDrawn.load(); }

    /** Stills the core (and keeps that for this user, in the editor's preferences) or lets it
        move again. Message thread. */
    void setReducedMotion (bool shouldReduce);
    bool isMotionReduced() const noexcept { return reducedMotion.load(); }

    /** Opens the view's context menu (right click, or shift-F10 / the menu key). */
    void showMenu();

    /** The rotation the last frame was drawn at, radians (any thread). */
    float getRotation() const noexcept { return shownRotation.load(); }

    /** What the view shows where the core is not drawn. */
    static constexpr juce::uint32 backgroundArgb = 0xff060a1a;

    juce::OpenGLContext& getOpenGLContext() noexcept { return context; }

    /** A frame drawn now and read back from the GL thread, or the painted background
        without OpenGL (message thread; it waits for the GL thread). For snapshots and
        tests: it costs a frame and a full read of the framebuffer.
    */
    juce::Image readLastFrame();

    /** Milliseconds one frame takes, averaged over `frames` drawn back to back and each waited
        for (message thread; it waits for the GL thread). For the benchmarks; 0 without OpenGL. */
    double measureFrameMilliseconds (int frames);

    static const char* const vertexShaderSource;
    static const char* const fragmentShaderSource;

private:
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    void timerCallback() override;

    /** Whether anyone could see a frame drawn now. */
    bool canBeSeen() const;

    /** The parameters the picture shows, as last drawn: a still core draws again when they change. */
    std::array<float, 3> shownParameters() const noexcept;

    /** Width and height in logical pixels, as last laid out (any thread). */
    std::pair<int, int> sizeForGlThread() const noexcept;

    bool createShader();
    bool loadModel();
    void releaseResources();

    const Art art;
    const Quality quality;
    juce::OpenGLContext context;

    std::unique_ptr<juce::OpenGLShaderProgram> shader;
    std::unique_ptr<juce::OpenGLShaderProgram::Attribute> positionAttribute, normalAttribute, uvAttribute;
    std::unique_ptr<juce::OpenGLShaderProgram::Uniform> projectionUniform, viewUniform, baseColourUniform, emissiveUniform, energyUniform;
    juce::OpenGLTexture baseColourTexture, emissiveTexture;
    juce::uint32 vertexBuffer = 0, indexBuffer = 0;
    int indexCount = 0;
    std::atomic<bool> ready { false };
    std::atomic<int> framesDrawn { 0 };
    std::atomic<uint64_t> viewSize { 0 }; // width << 32 | height
    std::atomic<bool> reducedMotion { false };
    std::atomic<float> shownRotation { 0.0f };
    bool usingOpenGL = false;
    const juce::Colour backgroundColour { backgroundArgb };

    const std::atomic<float>* oscillator1Level;
    const std::atomic<float>* oscillator2Level;
    const std::atomic<float>* filterCutoff;

    // Message thread: what a still core last asked to be drawn with.
    std::array<float, 3> requestedParameters { -1.0f, -1.0f, -1.0f };
    uint64_t requestedSize = 0;

    double lastFrameTime = 0.0; // seconds, GL thread
    float levitationPhase = 0.0f, rotationAngle = 0.0f; // radians, [0, 2 pi), GL thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlbCosmicCore)
};

} // namespace morvantis
