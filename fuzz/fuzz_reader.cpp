// Any file given to one reader (TAGSCOPE_FUZZ_READER, one target per row of the readers'
// table): it answers as its bytes allow, without a fault, and leaves the file as it was.
#include "fuzz/Harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    harness::MakeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Reader = TAGSCOPE_FUZZ_READER;
    static Reader used;
    const checks::Input in = checks::Input::Decode(data, size);
    const std::string path = checks::WriteInput<Reader>(harness::Folder(), in);
    if (path.empty()) {
        std::perror("write");
        std::abort();
    }
    const std::string stamp = harness::Stamp(path);
    harness::Fail(checks::Target<Reader>::Run(path, in, used) + harness::Unchanged(path, stamp));
    return 0;
}
