// Any file given to TCDAtrack, with a disc database made of the same input: the track file is
// the whole input (only its first 44 bytes matter), "cdplayer.ini" is what follows them (with
// the input's hole, when it asks for one).
#include <cstdlib>

#include "fuzz/Harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    harness::MakeFolder();
    setenv("WINDIR", harness::Folder().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TCDAtrack used;
    const checks::Input in = checks::Input::Decode(data, size);
    const std::string path = harness::Write("track01.cda", in);
    if (in.size() > 44) harness::Write("cdplayer.ini", in, 44);
    else std::filesystem::remove(harness::Folder() / "cdplayer.ini");
    const std::string stamp = harness::Stamp(path);
    harness::Fail(checks::CheckCDAtrack(path, in, used) +
                  harness::Unchanged(path, stamp));
    return 0;
}
