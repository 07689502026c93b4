#pragma once
// Every reader of the table behind one face, so that a fault can be tried on each of them in turn.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/File.h"
#include "testkit/Targets.h"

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
    // A file the reader finds something in.
    Bytes GoodFile;
    // A load reads the file once (checks::ReadsOnce).
    bool ReadsOnce = false;
};

template <class Reader>
ReaderUnderTest MakeReaderUnderTest(const std::string& name) {
    auto reader = std::make_shared<Reader>();
    Reader cleared;
    return {name,
            [reader](const std::string& p) { return reader->LoadFromFile(p); },
            [reader] { return checks::Describe(*reader); },
            checks::Describe(cleared),
            [reader](tagscope::File& f) { return reader->LoadFromFile(f); },
            checks::GoodFile<Reader>(),
            checks::ReadsOnce<Reader>};
}

inline std::vector<ReaderUnderTest> AllReaders() {
    std::vector<ReaderUnderTest> all;
    checks::ForEachReader([&](auto type, const tagscope::ReaderKind& row) {
        all.push_back(MakeReaderUnderTest<typename decltype(type)::type>(std::string(row.Name)));
    });
    return all;
}
