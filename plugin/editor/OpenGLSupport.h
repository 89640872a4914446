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

} // namespace morvantis
