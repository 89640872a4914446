#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>

namespace morvantis
{

/** The editor's animated 3D core: the embedded crystal mesh, lit and textured, turning
    at a speed set by the filter cutoff and glowing with the oscillator levels.

    Built and destroyed on the message thread. Every GL object is created, used and
    released on the GL thread of the owned context; the parameters are read there
    through their atomics. If anything fails to build, the view shows its background.
*/
class GlbCosmicCore : public juce::Component,
                      public juce::SettableTooltipClient,
                      private juce::OpenGLRenderer
{
public:
    /** What the core draws: by default the compiled-in assets and the shaders below. */
    struct Art
    {
        const void* mesh = nullptr;
        size_t meshSize = 0;
        const void* baseColourJpeg = nullptr;
        size_t baseColourSize = 0;
        const void* emissiveJpeg = nullptr;
        size_t emissiveSize = 0;
        juce::String vertexShader, fragmentShader;

        static Art embedded();
    };

    explicit GlbCosmicCore (juce::AudioProcessorValueTreeState& state);
    GlbCosmicCore (juce::AudioProcessorValueTreeState& state, Art art);
    ~GlbCosmicCore() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** True while every GL resource of the current context is built (any thread). */
    bool isReady() const noexcept { return ready.load(); }

    /** False where the display offers no OpenGL 3.2 core context: the view then only
        paints its background colour, and the rest of the editor works as ever. */
    bool isUsingOpenGL() const noexcept { return usingOpenGL; }

    /** Frames drawn so far by the GL thread (any thread). */
    int getFramesDrawn() const noexcept { return framesDrawn.load(); }

    /** What the view shows where the core is not drawn. */
    static constexpr juce::uint32 backgroundArgb = 0xff060a1a;

    juce::OpenGLContext& getOpenGLContext() noexcept { return context; }

    /** A frame drawn now and read back from the GL thread, or the painted background
        without OpenGL (message thread; it waits for the GL thread). For snapshots and
        tests: it costs a frame and a full read of the framebuffer.
    */
    juce::Image readLastFrame();

    static const char* const vertexShaderSource;
    static const char* const fragmentShaderSource;

private:
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    /** Width and height in logical pixels, as last laid out (any thread). */
    std::pair<int, int> sizeForGlThread() const noexcept;

    bool createShader();
    bool loadModel();
    void releaseResources();

    const Art art;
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
    bool usingOpenGL = false;
    const juce::Colour backgroundColour { backgroundArgb };

    const std::atomic<float>* oscillator1Level;
    const std::atomic<float>* oscillator2Level;
    const std::atomic<float>* filterCutoff;

    double lastFrameTime = 0.0; // seconds
    float levitationPhase = 0.0f, rotationAngle = 0.0f; // radians, [0, 2 pi)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlbCosmicCore)
};

} // namespace morvantis
