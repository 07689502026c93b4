/*
 * Flattens the values read from the three tags into one string in a fixed order, so comparing two
 * loads takes a single string comparison.
 */
#pragma once
// The standard view of the three tags as one line, for the fuzz target and the fault tests:
// two loads that answer alike give equal lines.
#include <optional>
#include <string>

#include "readers/TagTexts.h"

namespace checks {

inline std::string Describe(const tagscope::TagTexts& T) {
    std::string out;
    // Each value ends with the byte 0x1F, so "ab", "c" and "a", "bc" give different lines and an
    // empty value still holds its place.
    auto add = [&](std::string_view S) { out.append(S).push_back('\x1f'); };
    // A missing number becomes "-", which keeps it apart from 0.
    auto number = [&](const std::optional<std::uint32_t>& N) { add(N ? std::to_string(*N) : "-"); };
    const tagscope::ID3v1Text& v1 = T.ID3v1();
    for (const std::string* s : {&v1.Title(), &v1.Artist(), &v1.Album(), &v1.Year(), &v1.Comment(), &v1.Genre()}) add(*s);
    number(v1.Track());
    const tagscope::ID3v2Text& v2 = T.ID3v2();
    for (const std::string* s : {&v2.Title(), &v2.Artist(), &v2.Album(), &v2.Year(), &v2.Genre(), &v2.Comment(),
                                 &v2.Composer(), &v2.Encoder(), &v2.Copyright(), &v2.Language(), &v2.Link()})
        add(*s);
    for (const auto& n : {v2.Track(), v2.TrackTotal(), v2.Disc(), v2.DiscTotal()}) number(n);
    // A cut frame gets a trailing plus sign: TIT2 with the text "Title" gives "TIT2=Title+".
    for (const tagscope::ID3v2Frame& f : v2.Frames()) add(f.ID + "=" + f.Text + (f.Cut ? "+" : ""));
    const tagscope::APEText& ape = T.APE();
    for (const std::string* s : {&ape.Title(), &ape.Artist(), &ape.Album(), &ape.Year(), &ape.Genre(),
                                 &ape.Comment(), &ape.Composer(), &ape.Copyright()})
        add(*s);
    for (const tagscope::APEItem& i : ape.Items()) add(i.Key + "=" + i.Text + "/" + i.Name);
    return out + (v2.FramesCut() ? "F" : "") + (ape.ItemsCut() ? "I" : "");
}

}  // namespace checks
