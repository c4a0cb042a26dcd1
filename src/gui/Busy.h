// Exchanges with the instrument that block for seconds run beside the GUI thread, which keeps the
// windows painted and answers message boxes meanwhile; the operator's input waits for nothing.
#pragma once
#include <functional>

namespace azimbra {

// On the GUI thread: runs work on a helper thread and returns once it has finished, rethrowing
// whatever it threw. Meanwhile the wait cursor shows, the windows keep painting, calls from
// other threads are served (message boxes among them, which take input as usual), and mouse and
// keyboard input to every window that was open when the work began is dropped, so no click is
// queued to act once the work is done. Anywhere else work simply runs on the calling thread.
void RunBusy(const std::function<void()>& work);

// True while RunBusy waits on the GUI thread.
bool IsGuiBusy();

} // namespace azimbra
