#pragma once
// What the test kit knows of each row of the readers' table, found by the row's key: the
// specialisation Row<ReaderKey::KEY> in testkit/rows/KEY.h, which the build gathers for every
// row of the table (a row without that file fails the configure step, naming it). Each holds
//   static std::string Check(const std::string& Path, Input B, Reader& Used)
//                          what the reader must answer for a file of those bytes ("" when all
//                          holds), as the fuzz target and the replay of earlier findings ask
//   static Bytes GoodFile()            a file the reader finds something in
//   static void Seeds(Seeds& Out)      the fuzz target's starting inputs, each named as a file
//                                      of its format (a row is given the inputs of the names
//                                      it claims; a reader of tags those of the names no row
//                                      claims)
// and may hold
//   static bool Prepare(const std::filesystem::path& Folder, const Input& In)
//                          what else the reader reads besides its file, written into Folder
// The reader's state as one line is the specialisation of checks::Describe for its class.
#include <string>
#include <vector>

#include "readers/ReaderTable.h"
#include "testkit/Bytes.h"

namespace checks {

template <tagscope::ReaderKey Key>
struct Row;

struct Seed {
    std::string Name;
    Bytes Content;
};
using Seeds = std::vector<Seed>;

}  // namespace checks
