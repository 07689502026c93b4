#pragma once
// The CD audio track row: its reader's state as a line, its checks, a good file and its seeds.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "readers/CDAtrack.h"
#include "testkit/Builders.h"
#include "testkit/Checks.h"
#include "testkit/Row.h"

namespace checks {

template <>
inline std::string Describe<TCDAtrack>(const TCDAtrack& R) {
    std::ostringstream o;
    o.precision(17);
    o << R.Valid() << Quote(R.Title()) << Quote(R.Artist()) << Quote(R.Album()) << " "
      << R.Duration() << " " << R.Track() << " " << R.Position();
    return o.str();
}

// One read of the 44-byte header; the disc database is another file.
template <>
inline constexpr bool ReadsOnce<TCDAtrack> = true;

// The disc database is whatever WINDIR/cdplayer.ini holds; its texts can only be bounded.
inline std::string CheckCDAtrack(const std::string& Path, Input B, TCDAtrack& Used) {
    Report rep;
    TCDAtrack r;
    rep.Expect(LoadTwice(r, Used, Path, rep), "a readable file loads");
    const bool valid = B.size() >= 16 && HasAt(B, 0, "RIFF") && HasAt(B, 8, "CDDAfmt ");
    rep.Equal(r.Valid(), valid, "Valid");
    if (valid) {
        const auto frames = [&](int Offset) {
            return double(std::int32_t(LE32(B, Offset))) / 75.0;
        };
        rep.Equal(r.Track(), std::uint16_t(At(B, 22) | At(B, 23) << 8), "Track");
        rep.Equal(r.Position(), frames(28), "Position");
        rep.Equal(r.Duration(), frames(32), "Duration");
        rep.Expect(r.Title().size() <= 2047 && r.Artist().size() <= 2047 &&
                       r.Album().size() <= 2047,
                   "a disc-database value is at most 2047 characters");
    } else {
        rep.Expect(IsCleared(r), "a file that is no track leaves every result empty");
    }
    return rep.Text();
}

template <>
struct Row<tagscope::ReaderKey::cdatrack> {
    static std::string Check(const std::string& Path, Input B, TCDAtrack& Used) {
        return CheckCDAtrack(Path, B, Used);
    }
    static Bytes GoodFile() { return build::Track(); }
    // The track reader also reads a disc database: what follows the 44-byte header becomes
    // Folder/cdplayer.ini, and WINDIR names Folder.
    static bool Prepare(const std::filesystem::path& Folder, const Input& In) {
        const std::filesystem::path database = Folder / "cdplayer.ini";
        if (In.size() > 44) {
            if (!In.WriteTo(database.string(), 44)) return false;
        } else {
            std::error_code ec;
            std::filesystem::remove(database, ec);
        }
        setenv("WINDIR", Folder.c_str(), 1);
        return true;
    }
    static void Seeds(Seeds& Out) {
        using namespace build;
        const std::string ini = "[1A2B3C4D]\n3=Track three\nartist=Artist\ntitle = \"Disc\"\n"
                                "; comment\n[OTHER]\nartist=x\n";
        Out.push_back({"track.cda", CdaHeader(3, 0x1A2B3C4D, 33000, 13500) + Str(ini)});
        const Bytes header = CdaHeader(0, 0, 0, 0);
        Out.push_back({"short.cda", Bytes(header.begin(), header.begin() + 16)});
        Out.push_back({"negative.cda",
                       CdaHeader(65535, 0xFFFFFFFF, -1, -1) + Str("[FFFFFFFF]\n65535='q'\n")});
        Out.push_back({"empty.cda", {}});
        // A database with a hole of 1 GiB inside the disc's section, and a value cut by one.
        Out.push_back({"sparse.cda", Sparse(44 + 12, 1u << 30,
                                            CdaHeader(3, 0x1A2B3C4D, 0, 75) +
                                                Str("[1A2B3C4D]\n\n2=Two\nartist=A\ntitle=\n"))});
    }
};

}  // namespace checks
