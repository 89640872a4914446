/*
 * Draws an animated, lit and textured mesh through an OpenGL context attached to the component,
 * driven by three parameter atomics from the processor state. On the message thread a timer asks
 * the context for a repaint at the chosen rate, skipping frames while the view cannot be seen, or
 * while motion is reduced and nothing shown has changed. On the GL thread the shader, buffers and
 * textures are built when the context is created, released when it closes, and used by each frame.
 * The threads share ready, viewSize, reducedMotion, framesDrawn and shownRotation through atomics;
 * the animation angles and frame time belong to the GL thread alone.
 */
#include "editor/GlbCosmicCore.h"

#include "editor/CoreAnimation.h"
#include "editor/CoreMeshFormat.h"
#include "editor/EditorPreferences.h"
#include "editor/OpenGLSupport.h"

#include "MorvantisAssets.h"

#include <iostream>

namespace morvantis
{
using namespace juce::gl;

namespace
{
// Seconds as a double, from JUCE's high-resolution millisecond counter; the frame time steps are
// differences of these.
double now() noexcept
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}
} // namespace

// Written in the older attribute/varying dialect; createShader translates it to version 3 syntax
// before compiling.
const char* const GlbCosmicCore::vertexShaderSource =
    "\n        attribute vec3 position; attribute vec3 normal; attribute vec2 uv;"
    "\n        uniform mat4 projectionMatrix; uniform mat4 viewMatrix;"
    "\n        varying vec3 n; varying vec3 viewPosition; varying vec2 texCoord;"
    "\n        void main(){ vec4 p=viewMatrix*vec4(position,1.0); viewPosition=p.xyz; n=normalize(mat3(viewMatrix)*normal); texCoord=uv; gl_Position=projectionMatrix*p; }";

// Lit in view space with a fixed light direction, roughness and metallic. Emission and the rim
// glow both scale with energy: at energy 0 emission is weighted 1.15 and the rim term is 0; at
// energy 1 emission is 1.70 and the rim adds up to 0.40 of its colour.
const char* const GlbCosmicCore::fragmentShaderSource =
    "\n        varying vec3 n; varying vec3 viewPosition; varying vec2 texCoord; uniform sampler2D baseColourTexture; uniform sampler2D emissiveTexture; uniform float energy;"
    "\n        void main(){"
    "\n            vec3 nn=normalize(n); vec3 albedo=texture2D(baseColourTexture,texCoord).rgb; vec3 emission=texture2D(emissiveTexture,texCoord).rgb; float roughness=0.32; float metallic=0.35;"
    "\n            vec3 lightDirection=normalize(vec3(-0.35,0.75,0.65)); vec3 viewDirection=normalize(-viewPosition);"
    "\n            vec3 halfDirection=normalize(lightDirection+viewDirection); float nDotL=max(dot(nn,lightDirection),0.0);"
    "\n            float nDotH=max(dot(nn,halfDirection),0.0); float specularPower=mix(96.0,4.0,roughness);"
    "\n            vec3 f0=mix(vec3(0.04),albedo,metallic); vec3 specular=f0*pow(nDotH,specularPower)*(1.0-roughness*0.55);"
    "\n            vec3 diffuse=albedo*(1.0-metallic)*(0.20+nDotL*1.25);"
    "\n            vec3 environment=albedo*(0.22+0.36*metallic)*(0.72+0.28*max(nn.y,0.0));"
    "\n            float rim=pow(1.0-max(0.0,dot(nn,viewDirection)),2.3);"
    "\n            vec3 cosmic=vec3(0.12,0.70,1.0)*rim*energy*0.40; gl_FragColor=vec4(diffuse+environment+specular*nDotL+emission*(1.15+energy*0.55)+cosmic,1.0);"
    "\n        }";

// Points at the compiled-in bytes and their sizes; the shaders are the two sources above.
GlbCosmicCore::Art GlbCosmicCore::Art::embedded()
{
    return { MorvantisAssets::CosmicCoreMesh_bin, (size_t) MorvantisAssets::CosmicCoreMesh_binSize,
             MorvantisAssets::CosmicCoreMeshLight_bin, (size_t) MorvantisAssets::CosmicCoreMeshLight_binSize,
             MorvantisAssets::CosmicCoreBaseColor_jpg, (size_t) MorvantisAssets::CosmicCoreBaseColor_jpgSize,
             MorvantisAssets::CosmicCoreEmissive_jpg, (size_t) MorvantisAssets::CosmicCoreEmissive_jpgSize,
             vertexShaderSource, fragmentShaderSource };
}

GlbCosmicCore::Quality GlbCosmicCore::Quality::forRenderer (bool software) noexcept
{
    // In software the light mesh without multisampling costs a few milliseconds a frame
    // (see the GUI benchmarks); 20 frames a second keep the turning smooth and leave the
    // processor to the music.
    if (software)
        return { false, true, 20 };
    // On the GPU: the full mesh, multisampling, 30 frames a second. Fields are in declaration
    // order: multisampling, lightMesh, framesPerSecond.
    return { true, false, 30 };
}

// Delegates in turn: embedded art, then the quality chosen for the current renderer, then the full
// constructor.
GlbCosmicCore::GlbCosmicCore (juce::AudioProcessorValueTreeState& state)
    : GlbCosmicCore (state, Art::embedded())
{
}

GlbCosmicCore::GlbCosmicCore (juce::AudioProcessorValueTreeState& state, Art artToDraw)
    : GlbCosmicCore (state, std::move (artToDraw), Quality::forRenderer (isSoftwareOpenGLRenderer()))
{
}

// The three raw parameter pointers are kept for the object's life and only read, from both
// threads.
GlbCosmicCore::GlbCosmicCore (juce::AudioProcessorValueTreeState& state, Art artToDraw, Quality qualityToDraw)
    : art (std::move (artToDraw)),
      quality (qualityToDraw),
      oscillator1Level (state.getRawParameterValue ("osc1Level")),
      oscillator2Level (state.getRawParameterValue ("osc2Level")),
      filterCutoff (state.getRawParameterValue ("filterCutoff"))
{
    // A parameter ID missing from the state gives a null pointer; this check stops it only in
    // debug builds.
    jassert (oscillator1Level != nullptr && oscillator2Level != nullptr && filterCutoff != nullptr);

    setOpaque (true);
    setTooltip ("Oscillator levels energise the aura; filter cutoff controls levitation speed. Right-click for motion.");
    // Takes focus for the keyboard menu keys, but a mouse click does not grab it.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    // The per-user reduce-motion choice is read from file once, here.
    reducedMotion = EditorPreferences::load().reduceMotion;

    // Without a 3.2 core context the view stays a plain component painted in its
    // background colour: a context JUCE cannot create crashes its render thread.
    if (! canCreateCoreOpenGLContext())
        return;

    // Version, multisampling and renderer are set before attachTo; continuous repainting is off so
    // frames come only from the timer's triggerRepaint.
    context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    context.setComponentPaintingEnabled (false);
    context.setMultisamplingEnabled (quality.multisampling);
    context.setRenderer (this);
    context.attachTo (*this);
    context.setContinuousRepainting (false);
    // Only set once a context is attached, so readLastFrame and measureFrameMilliseconds take
    // their non-GL paths otherwise.
    usingOpenGL = true;
    // 30 Hz on the GPU or 20 Hz in software, from forRenderer.
    startTimerHz (quality.framesPerSecond);
}

GlbCosmicCore::~GlbCosmicCore()
{
    // Stops the timer first so no repaint is asked for while the context detaches.
    stopTimer();
    // Closing runs on the GL thread now, while every member it releases still exists.
    context.detach();
}

bool GlbCosmicCore::canBeSeen() const
{
    // isShowing() covers a hidden view or window and a window minimised by its window manager.
    return isShowing() && getWidth() > 0 && getHeight() > 0;
}

// Relaxed loads: only the latest values matter, with no ordering against other data.
std::array<float, 3> GlbCosmicCore::shownParameters() const noexcept
{
    return { oscillator1Level->load (std::memory_order_relaxed), oscillator2Level->load (std::memory_order_relaxed),
             filterCutoff->load (std::memory_order_relaxed) };
}

void GlbCosmicCore::timerCallback()
{
    if (! canBeSeen())
        return;

    // Still: a frame only for something new to show (until the first one shows the core).
    if (reducedMotion.load() && ready.load())
    {
        const auto parameters = shownParameters();
        const auto size = viewSize.load();
        // Size is compared in its packed form, so any change of width or height draws again.
        if (parameters == requestedParameters && size == requestedSize)
            return;
        // Remembered so that the next tick with the same values draws nothing.
        requestedParameters = parameters;
        requestedSize = size;
    }
    // While moving, every visible tick asks for a frame.
    context.triggerRepaint();
}

void GlbCosmicCore::setReducedMotion (bool shouldReduce)
{
    reducedMotion = shouldReduce;
    // Set to -1 each so the next still tick redraws, unless every shown parameter is exactly -1.
    requestedParameters = { -1.0f, -1.0f, -1.0f };

    // Loaded and saved again so other preferences in the file keep their values; a failed save is
    // reported on stderr only, and the setting still applies for this view.
    auto preferences = EditorPreferences::load();
    preferences.reduceMotion = shouldReduce;
    juce::String error;
    if (! preferences.save (error))
        std::cerr << "Morvantis Synth: the editor's preferences were not saved: " << error << std::endl;
}

void GlbCosmicCore::showMenu()
{
    juce::PopupMenu menu;
    // The item's callback runs after the menu closes; the SafePointer makes it do nothing if the
    // view was deleted meanwhile, and the state is toggled from its value at that moment.
    menu.addItem ("Reduce motion", true, isMotionReduced(), [safe = juce::Component::SafePointer<GlbCosmicCore> (this)]
    {
        if (safe != nullptr)
            safe->setReducedMotion (! safe->isMotionReduced());
    });
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
}

void GlbCosmicCore::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        showMenu();
}

// Returns true only for the keys it consumes, so any other key passes on to the parents.
bool GlbCosmicCore::keyPressed (const juce::KeyPress& key)
{
    // The keyboard's way to the context menu.
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0) || key.getKeyCode() == 0xff67)
    {
        showMenu();
        return true;
    }
    return false;
}

// Runs on the GL thread and waits for it. The default framebuffer is bound and pending work
// finished before timing starts, so earlier commands are not counted. Each measured frame is a
// full renderOpenGL, so it also advances the animation and framesDrawn. Example: 10 frames in 35
// ms gives 3.5; frames of 0 divides by 1.
double GlbCosmicCore::measureFrameMilliseconds (int frames)
{
    if (! usingOpenGL)
        return 0.0;

    double milliseconds = 0.0;
    context.executeOnGLThread ([this, frames, &milliseconds] (juce::OpenGLContext&)
    {
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glFinish();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (int i = 0; i < frames; ++i)
        {
            renderOpenGL();
            glFinish();
        }
        milliseconds = (juce::Time::getMillisecondCounterHiRes() - start) / juce::jmax (1, frames);
    }, true);
    return milliseconds;
}

// Packed into one 64-bit atomic so the GL thread reads width and height as a pair: 400 by 300
// becomes 400 << 32 | 300.
void GlbCosmicCore::resized()
{
    // The GL thread must not read the component's bounds while the message thread changes them.
    viewSize = ((uint64_t) (uint32_t) getWidth() << 32) | (uint32_t) getHeight();
}

// Unpacks the high 32 bits as width and the low 32 bits as height.
std::pair<int, int> GlbCosmicCore::sizeForGlThread() const noexcept
{
    const auto size = viewSize.load();
    return { (int) (uint32_t) (size >> 32), (int) (uint32_t) size };
}

void GlbCosmicCore::paint (juce::Graphics& g)
{
    // Only seen without OpenGL: the GL frame covers the component otherwise.
    g.fillAll (backgroundColour);
}

juce::Image GlbCosmicCore::readLastFrame()
{
    if (! usingOpenGL)
        return createComponentSnapshot (getLocalBounds());

    juce::Image frame;
    context.executeOnGLThread ([this, &frame] (juce::OpenGLContext&)
    {
        // The scale turns logical size into physical pixels: 400 by 300 at scale 2 reads 800 by
        // 600.
        const auto scale = context.getRenderingScale();
        const auto [viewWidth, viewHeight] = sizeForGlThread();
        const auto width = juce::roundToInt (viewWidth * scale), height = juce::roundToInt (viewHeight * scale);
        // Before the first layout there is nothing to read, and an invalid image is returned.
        if (width < 1 || height < 1)
            return;

        // A frame drawn here and read before any swap: what a back buffer holds after a
        // swap is undefined.
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        renderOpenGL();
        glFinish();

        // Four bytes a pixel; pack alignment 1 keeps rows unpadded, so row y starts at y * width *
        // 4.
        std::vector<juce::uint8> rgba ((size_t) (width * height * 4));
        glReadBuffer (GL_BACK);
        glPixelStorei (GL_PACK_ALIGNMENT, 1);
        glReadPixels (0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());

        // Copied into an RGB image, dropping alpha.
        frame = juce::Image (juce::Image::RGB, width, height, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* p = &rgba[(size_t) (((height - 1 - y) * width + x) * 4)]; // GL rows run bottom-up
                frame.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2]));
            }
    }, true);
    return frame;
}

// Anything left from an earlier context is released first. ready becomes true only when both the
// shader and the model are built; the frame clock restarts so the first step is measured from
// here.
void GlbCosmicCore::newOpenGLContextCreated()
{
    releaseResources();
    ready = createShader() && loadModel();
    lastFrameTime = now();
}

void GlbCosmicCore::openGLContextClosing()
{
    releaseResources();
}

// Attribute and uniform wrappers are looked up by the names used in the shader text, so renaming
// one side alone breaks the lookup. A failed compile or link leaves the program to the next
// releaseResources.
bool GlbCosmicCore::createShader()
{
    const auto vertexText = juce::OpenGLHelpers::translateVertexShaderToV3 (art.vertexShader);
    const auto fragmentText = juce::OpenGLHelpers::translateFragmentShaderToV3 (art.fragmentShader);

    shader = std::make_unique<juce::OpenGLShaderProgram> (context);
    if (! shader->addShader (vertexText, GL_VERTEX_SHADER)
        || ! shader->addShader (fragmentText, GL_FRAGMENT_SHADER)
        || ! shader->link())
        return false;

    positionAttribute = std::make_unique<juce::OpenGLShaderProgram::Attribute> (*shader, "position");
    normalAttribute = std::make_unique<juce::OpenGLShaderProgram::Attribute> (*shader, "normal");
    uvAttribute = std::make_unique<juce::OpenGLShaderProgram::Attribute> (*shader, "uv");
    projectionUniform = std::make_unique<juce::OpenGLShaderProgram::Uniform> (*shader, "projectionMatrix");
    viewUniform = std::make_unique<juce::OpenGLShaderProgram::Uniform> (*shader, "viewMatrix");
    baseColourUniform = std::make_unique<juce::OpenGLShaderProgram::Uniform> (*shader, "baseColourTexture");
    emissiveUniform = std::make_unique<juce::OpenGLShaderProgram::Uniform> (*shader, "emissiveTexture");
    energyUniform = std::make_unique<juce::OpenGLShaderProgram::Uniform> (*shader, "energy");
    return true;
}

bool GlbCosmicCore::loadModel()
{
    // The light mesh is used only when the quality asks for it and the art has one; otherwise the
    // full mesh.
    const auto light = quality.lightMesh && art.lightMesh != nullptr;
    const auto* mesh = light ? art.lightMesh : art.mesh;
    const auto meshSize = light ? art.lightMeshSize : art.meshSize;
    const auto header = readCoreMeshHeader (mesh, meshSize);
    if (! header)
        return false;

    indexCount = header->indexCount;
    // The data after the header holds vertexCount vertices of vertexStride bytes, then indexCount
    // 32-bit indices: with a 32-byte stride, 100 vertices put the indices 3200 bytes after the
    // header.
    const auto* vertices = static_cast<const char*> (mesh) + CoreMeshHeader::headerSize;
    const auto vertexBytes = (GLsizeiptr) (CoreMeshHeader::vertexStride * header->vertexCount);

    glGenBuffers (1, &vertexBuffer);
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData (GL_ARRAY_BUFFER, vertexBytes, vertices, GL_STATIC_DRAW);

    glGenBuffers (1, &indexBuffer);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    // Four bytes an index, matching GL_UNSIGNED_INT in the draw call.
    glBufferData (GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) (4 * (size_t) indexCount), vertices + vertexBytes, GL_STATIC_DRAW);

    // Decoded straight from the embedded bytes: no copy of the data is made.
    const auto baseColour = juce::ImageFileFormat::loadFrom (art.baseColourJpeg, art.baseColourSize);
    const auto emissive = juce::ImageFileFormat::loadFrom (art.emissiveJpeg, art.emissiveSize);
    // On failure the uploaded buffers stay until the next releaseResources.
    if (! baseColour.isValid() || ! emissive.isValid())
        return false;

    baseColourTexture.loadImage (baseColour);
    emissiveTexture.loadImage (emissive);
    return true;
}

void GlbCosmicCore::releaseResources()
{
    // Cleared first so renderOpenGL stops using the objects being freed.
    ready = false;

    positionAttribute.reset();
    normalAttribute.reset();
    uvAttribute.reset();
    projectionUniform.reset();
    viewUniform.reset();
    baseColourUniform.reset();
    emissiveUniform.reset();
    energyUniform.reset();
    shader.reset();

    baseColourTexture.release();
    emissiveTexture.release();

    // An ID of 0 means no buffer, so a second call deletes nothing.
    if (vertexBuffer != 0)
    {
        glDeleteBuffers (1, &vertexBuffer);
        vertexBuffer = 0;
    }

    if (indexBuffer != 0)
    {
        glDeleteBuffers (1, &indexBuffer);
        indexBuffer = 0;
    }
}

void GlbCosmicCore::renderOpenGL()
{
    // Counted even when not ready, where the frame is only cleared.
    framesDrawn.fetch_add (1);

    glClearColor (backgroundColour.getFloatRed(), backgroundColour.getFloatGreen(), backgroundColour.getFloatBlue(), 1.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // Not ready: the frame is just the background colour.
    if (! ready)
        return;

    const auto [width, height] = sizeForGlThread();
    const auto scale = (float) context.getRenderingScale();
    // The viewport is in physical pixels, the logical size times the rendering scale.
    glViewport (0, 0, juce::roundToInt (scale * (float) width), juce::roundToInt (scale * (float) height));

    glEnable (GL_DEPTH_TEST);
    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The crystal is closed and wound counter-clockwise seen from outside: its back faces are
    // always behind its front ones, so culling them changes no pixel and halves the shading.
    glEnable (GL_CULL_FACE);
    glCullFace (GL_BACK);
    glFrontFace (GL_CCW);

    // Still, the core keeps its place; moving again, it goes on from there.
    const auto time = now();
    // Still, the step is 0 but the clock still advances, so motion resumes without a jump.
    const auto dt = reducedMotion.load() ? 0.0 : coreAnimation::timeStep (time, lastFrameTime);
    lastFrameTime = time;

    // Radians per frame = dt * 2 pi * turns per second: at 0.5 turns a second and 1/30 s, about
    // 0.105. Levitation and rotation advance by the same step.
    const auto step = (float) dt * 6.2831855f * coreAnimation::turnsPerSecond (filterCutoff->load (std::memory_order_relaxed));
    levitationPhase = coreAnimation::advanceAngle (levitationPhase, step);
    rotationAngle = coreAnimation::advanceAngle (rotationAngle, step);

    const auto energy = coreAnimation::energy (oscillator1Level->load(), oscillator2Level->load());
    const auto projection = coreAnimation::projection (width, height);
    const auto view = coreAnimation::view (rotationAngle, levitationPhase);
    // Published for getRotation on other threads.
    shownRotation = rotationAngle;

    shader->use();
    projectionUniform->setMatrix4 (projection.data(), 1, false);
    viewUniform->setMatrix4 (view.data(), 1, false);
    // Sampler units 0 and 1 match the texture units bound just below.
    baseColourUniform->set (0);
    emissiveUniform->set (1);
    energyUniform->set (energy);

    glActiveTexture (GL_TEXTURE0);
    baseColourTexture.bind();
    glActiveTexture (GL_TEXTURE1);
    emissiveTexture.bind();

    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer);

    const auto stride = (GLsizei) CoreMeshHeader::vertexStride;
    // Byte offsets within each vertex: position 3 floats at 0, normal 3 at 12, texture coordinates
    // 2 at 24.
    const std::pair<juce::OpenGLShaderProgram::Attribute*, std::pair<GLint, size_t>> layout[] {
        { positionAttribute.get(), { 3, 0 } }, { normalAttribute.get(), { 3, 12 } }, { uvAttribute.get(), { 2, 24 } }
    };
    for (const auto& [attribute, format] : layout)
    {
        glVertexAttribPointer (attribute->attributeID, format.first, GL_FLOAT, GL_FALSE, stride, (const void*) format.second);
        glEnableVertexAttribArray (attribute->attributeID);
    }

    // Indices come from the bound element buffer, hence the null offset.
    glDrawElements (GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);

    // Disabled again so the enabled arrays do not carry over into other drawing in the context.
    for (const auto& entry : layout)
        glDisableVertexAttribArray (entry.first->attributeID);
}

} // namespace morvantis
