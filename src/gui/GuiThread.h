// The GUI thread: the application object, calls carried over from other threads, and waits that
// keep serving those calls so a worker that needs the GUI can never deadlock it.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/CriticalSection.h"

namespace azimbra {

// Creates the application object if the process has none; the calling thread becomes the GUI
// thread. Safe to call again. Returns false when no GUI can be started.
bool InitGui();

// True on the thread that owns the widgets (also before InitGui, when nothing else could be).
bool IsGuiThread();

// Runs fn on the GUI thread later, in order of posting. From the GUI thread it is queued too.
void PostToGui(std::function<void()> fn);

// Runs fn on the GUI thread and returns when it has run; on the GUI thread it runs at once.
void SendToGui(const std::function<void()>& fn);

// Runs the calls queued for the GUI thread so far; the dialog layer's event loops call this.
void ServeGuiCalls();

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// Waits until done() is true while serving calls from other threads and the window system's
// events. Returns done()'s last answer (false after the time limit, in milliseconds).
bool WaitWhileServing(const std::function<bool()>& done, uint32_t timeoutMs = kWaitForever);

// Takes a lock that another thread may hold while it waits for a message box.
void LockWhileServing(CCriticalSection& lock);

} // namespace azimbra
