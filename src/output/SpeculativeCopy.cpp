// The copy thread: the part before and between the edits once guessed, then the rest of the
// original as it arrives, each piece read back right after it is written.
#include "output/SpeculativeCopy.h"

#include <cstring>

namespace azimbra {

// m_thread is the last member, so it starts only after every field Run() reads has been
// initialised.
CSpeculativeCopy::CSpeculativeCopy(CStagedFile& staged, const char* base)
    : m_staged(staged), m_base(base), m_thread([this] { Run(); }) {}

CSpeculativeCopy::~CSpeculativeCopy() {
    Cancel();
}

void CSpeculativeCopy::Arrived(size_t size) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_arrived = size;
    m_wake.notify_one();
}

void CSpeculativeCopy::Guess(std::vector<Edit> edits) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Only the first non-empty guess counts and later ones are ignored, so the thread copies from
    // one fixed list of edits.
    if (m_guessed || edits.empty())
        return;
    m_edits = std::move(edits);
    m_guessed = true;
    m_wake.notify_one();
}

bool CSpeculativeCopy::Finish(const std::vector<Edit>& edits, size_t size) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_finished = true;
        m_final = size;
        // Raising m_arrived to the final size lets Run's wait see every byte that is still left to
        // copy.
        m_arrived = size;
        m_wake.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
    // The copy is kept only when a guess was made, every Put succeeded, and the final edits match
    // the guessed ones field by field.
    if (!m_guessed || !m_ok || edits.size() != m_edits.size())
        return false;
    for (size_t i = 0; i < edits.size(); ++i)
        if (edits[i].at != m_edits[i].at || edits[i].remove != m_edits[i].remove ||
            edits[i].insert != m_edits[i].insert)
            return false;
    // The byte count also catches a copy that stopped short of the final size.
    return m_written == NewSize(std::string_view(m_base, size), edits);
}

void CSpeculativeCopy::Cancel() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_cancelled = true;
        m_wake.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
}

bool CSpeculativeCopy::Put(std::string_view bytes) {
    if (bytes.empty())
        return true;
    // The offset is taken before the append, so the read-back compares exactly the bytes just
    // written.
    const uint64_t at = m_written;
    if (!m_staged.Append(bytes))
        return false;
    m_written += bytes.size();
    m_staged.StartWriteback();
    std::string back;
    return m_staged.ReadBackAt(at, bytes.size(), back) &&
           std::memcmp(back.data(), bytes.data(), bytes.size()) == 0;
}

void CSpeculativeCopy::Run() {
    std::vector<Edit> edits;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_wake.wait(lock, [this] { return m_guessed || m_finished || m_cancelled; });
        if (!m_guessed || m_cancelled)
            return;
        edits = m_edits;
    }
    // Everything up to the last edit has been read: the guess was made from it.
    uint64_t position = 0;
    bool ok = true;
    for (const Edit& edit : edits) {
        // Once ok is false, the short-circuit stops any further writes.
        ok = ok && Put(std::string_view(m_base + position, edit.at - position)) && Put(edit.insert);
        position = edit.at + edit.remove;
    }
    while (ok) {
        size_t until = 0;
        bool last = false;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [&] { return m_cancelled || m_finished || m_arrived > position; });
            if (m_cancelled)
                return;
            until = m_arrived;
            last = m_finished;
        }
        if (until > position) {
            ok = Put(std::string_view(m_base + position, until - position));
            position = until;
        }
        // The loop ends once the original is complete and everything that arrived has been
        // written; otherwise it waits for more bytes.
        if (last && position == until)
            break;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // Finish reads m_ok only after join, so this is the copy's final verdict.
    m_ok = ok;
}

} // namespace azimbra
