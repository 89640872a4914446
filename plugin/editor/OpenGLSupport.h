#pragma once

namespace morvantis
{

/** Whether this display can give the core view the OpenGL 3.2 core context it draws
    with. Some remote desktops and virtual machines have no GLX at all, and there
    JUCE's context crashes its render thread, taking the host down; others offer only
    an older OpenGL. Asked once per process, on the message thread; later calls return
    the first answer.
*/
bool canCreateCoreOpenGLContext();

/** Whether the OpenGL that context would get draws in software (Mesa's llvmpipe or softpipe,
    and the like: a virtual machine, a remote desktop, a laptop without its GPU's driver).
    There every triangle costs the processor, so the core view draws less. Asked with the
    question above, and as cheap after it. */
bool isSoftwareOpenGLRenderer();

/** The renderer's name as OpenGL gives it (GL_RENDERER), or empty without a context. */
const char* openGLRendererName();

/** Whether a renderer of this name draws in software. */
bool isSoftwareRendererName (const char* name);

} // namespace morvantis
