#pragma once
// The readers behind one face, so that a fault can be tried on each of them in turn.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/Checks.h"
#include "fuzz/ChecksMusepack.h"
#include "fuzz/TextChecks.h"
#include "readers/File.h"

struct ReaderUnderTest {
    std::string Name;
    // Loads the file into the reader (which lives as long as this object) and returns
    // LoadFromFile's result.
    std::function<bool(const std::string&)> Load;
    // The reader's state as one line; equal to ClearedState() after Clear.
    std::function<std::string()> State;
    std::string ClearedState;
    // The same from a file already open (LoadFromFile(tagscope::File&)).
    std::function<bool(tagscope::File&)> LoadOpen;
};

template <class Reader>
ReaderUnderTest MakeReaderUnderTest(const std::string& name) {
    auto reader = std::make_shared<Reader>();
    Reader cleared;
    return {name, [reader](const std::string& p) { return reader->LoadFromFile(p); },
            [reader] { return checks::Describe(*reader); }, checks::Describe(cleared),
            [reader](tagscope::File& f) { return reader->LoadFromFile(f); }};
}

inline std::vector<ReaderUnderTest> AllReaders() {
    return {MakeReaderUnderTest<TCDAtrack>("CDAtrack"), MakeReaderUnderTest<TID3v1>("ID3v1"),
            MakeReaderUnderTest<TID3v2>("ID3v2"), MakeReaderUnderTest<TAPEtag>("APEtag"),
            MakeReaderUnderTest<TMPEGplus>("MPEGplus"), MakeReaderUnderTest<tagscope::Musepack>("Musepack"),
            MakeReaderUnderTest<tagscope::TagTexts>("TagTexts")};
}
