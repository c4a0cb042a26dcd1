// Writing the new version of the measurement file while the original is still being read and
// parsed, on a second thread: on the guess, made as soon as the part read shows where the record
// goes, that the rest of the file does not change that. The whole parse decides; a wrong guess
// costs only the copy, which is then discarded and written again.
#pragma once
#include "output/QaQcRecord.h"
#include "platform/HostFile.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace azimbra {

class CSpeculativeCopy {
public:
    // The original's bytes arrive at `base`, in order; that storage must not move while the copy
    // lives. The new version goes to `staged`, freshly begun and empty.
    CSpeculativeCopy(CStagedFile& staged, const char* base);
    ~CSpeculativeCopy(); // stops the copy and waits for it
    CSpeculativeCopy(const CSpeculativeCopy&) = delete;
    CSpeculativeCopy& operator=(const CSpeculativeCopy&) = delete;

    // `size` bytes of the original have arrived in all.
    void Arrived(size_t size);
    // Starts the copy with the record's edits as the part read so far places them.
    void Guess(std::vector<Edit> edits);
    bool Guessed() const { return m_guessed; }
    // The original is complete at `size` bytes. Waits for the copy: true when the guess was
    // `edits` and the whole new version is written and read back as intended.
    bool Finish(const std::vector<Edit>& edits, size_t size);
    // Stops the copy and waits for it; the staged file is then of no use.
    void Cancel();

private:
    void Run();
    bool Put(std::string_view bytes); // writes, then reads back what it wrote

    CStagedFile& m_staged;
    const char* m_base;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<Edit> m_edits;
    size_t m_arrived = 0;
    size_t m_final = 0;
    bool m_guessed = false;
    bool m_finished = false;
    bool m_cancelled = false;
    bool m_ok = true;
    uint64_t m_written = 0;
    std::thread m_thread;
};

} // namespace azimbra
