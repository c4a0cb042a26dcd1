// The QA/QC record as bytes to insert into one version of a measurement file: where each piece
// goes, in the file's own layout, and the checks that the new version reads back as intended
// without parsing the whole file again.
#pragma once
#include "output/HostXml.h"
#include "output/ResultItem.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace azimbra {

// Bytes inserted at an offset of the original, after dropping `remove` of its bytes there (the
// "/" of an empty-element tag that gets children).
struct Edit {
    uint64_t at = 0;
    uint64_t remove = 0;
    std::string insert;
};

enum class PlanResult { Ready, NothingToAdd, NoProject, NoSiteDischarge };

struct Plan {
    PlanResult result = PlanResult::Ready;
    std::vector<Edit> edits; // in file order
    uint64_t addedElements = 0;
    std::vector<std::string> calTexts, calStamps, evalTexts, evalStamps; // as read back
};

// The record of `items` for the file `bytes` that `xml` describes.
Plan MakePlan(std::string_view bytes, const HostXml& xml, const std::vector<ResultItem>& items);

// The new file as pieces, in order: the original's bytes between the edits and the insertions.
// Stops early, with false, when `sink` returns false.
template <typename Sink>
bool ForEachPiece(std::string_view original, const std::vector<Edit>& edits, Sink sink) {
    uint64_t from = 0;
    for (const Edit& edit : edits) {
        if (!sink(original.substr(from, edit.at - from)) || !sink(edit.insert))
            return false;
        from = edit.at + edit.remove;
    }
    return sink(original.substr(from));
}

uint64_t NewSize(std::string_view original, const std::vector<Edit>& edits);

// Compares bytes read back piece by piece with the new file expected.
class CReadBackCheck {
public:
    CReadBackCheck(std::string_view original, const std::vector<Edit>& edits);
    bool operator()(std::string_view got);
    // True when every expected byte came, and nothing else.
    bool Equal() const { return m_equal && m_piece == m_expected.size(); }

private:
    std::vector<std::string_view> m_expected;
    size_t m_piece = 0;
    size_t m_offset = 0;
    bool m_equal = true;
};

// The stretch of the new file that differs from the original (the QA_QC section, as it was and
// with the record), parsed on its own: it is well-formed, holds the old section's elements and
// the record's and nothing else, and its results read back as they were meant. With a byte
// comparison of everything else against the original, which the first read found well-formed,
// this shows the whole new file well-formed without parsing it again.
bool ChangedStretchReadsBack(std::string_view original, const HostXml& before, const Plan& plan);

// True when the file that `xml` describes already ends its compass sections with this record:
// a write that reached the file before another program's change was noticed.
bool RecordAlreadyIn(const HostXml& xml, const Plan& plan);

// The texts of an item as a reader of the file gets them back: characters XML cannot hold
// become U+FFFD.
std::string QaQcStoredText(const std::u16string& text);

} // namespace azimbra
