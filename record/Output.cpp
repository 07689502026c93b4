#include "record/Output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "record/Sections.h"
#include "record/Unicode.h"
#include "platform/Text.h"
#include "readers/ReaderTable.h"
#include "readers/id3v2/FrameIds.h"

namespace tagscope {

namespace {

constexpr std::size_t LabelWidth = 17;
constexpr std::size_t FieldIndent = 4;

std::string TextValue(const Field& F) {
    if (!F.Shown.empty()) return F.Shown;
    switch (F.Kind) {
    case Field::Type::Bool: return F.BoolValue ? "Yes" : "No";
    case Field::Type::Int: return IntToStr(F.IntValue);
    case Field::Type::Real: return FormatFloat000(F.RealValue, '.');
    case Field::Type::Text: return TerminalText(std::string_view(F.Bytes));
    case Field::Type::Path: return TerminalPath(F.Bytes);
    case Field::Type::Null:
    case Field::Type::Object:
    case Field::Type::Array: break;
    }
    return {};
}

// "    Label:" and the value in the column LabelWidth past the indent; the label is written as
// it is (escaped already).
void AppendEscapedLine(std::string& Out, std::size_t Indent, std::string_view Label,
                       const std::string& Value) {
    std::string label(Indent, ' ');
    label.append(Label).append(":");
    Out += label;
    if (!Value.empty()) {
        Out.append(label.size() < Indent + LabelWidth ? Indent + LabelWidth - label.size() : 1,
                   ' ');
        Out += Value;
    }
    Out += '\n';
}

void AppendLine(std::string& Out, std::size_t Indent, std::string_view Label,
                const std::string& Value) {
    AppendEscapedLine(Out, Indent, TerminalPath(Label), Value);
}

void AppendFields(std::string& Out, const std::vector<Field>& Fields, std::size_t Indent,
                  bool Elements) {
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const Field& f = Fields[i];
        if (!f.InText) continue;
        if (Elements && f.Label.empty()) {
            char number[24] = "#";
            const auto [end, ec] = std::to_chars(number + 1, number + sizeof number, i + 1);
            AppendLine(Out, Indent, std::string_view(number, std::size_t(end - number)),
                       TextValue(f));
        } else {
            AppendLine(Out, Indent, f.Label, TextValue(f));
        }
        if (f.Kind == Field::Type::Object || f.Kind == Field::Type::Array)
            AppendFields(Out, f.Children, Indent + 2, f.Kind == Field::Type::Array);
    }
}

// JSON appended to a string through a cursor of its own: the string is grown ahead and cut
// back at the end, so a piece costs a bounds check and a copy, not a call into the string.
class JsonWriter {
public:
    JsonWriter(std::string& Out, std::size_t Expected) : FOut(Out), FUsed(Out.size()) {
        Out.resize(FUsed + Expected);
    }
    ~JsonWriter() { FOut.resize(FUsed); }
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void Put(char C) { *Room(1) = C; }
    void Put(std::string_view S) { std::memcpy(Room(S.size()), S.data(), S.size()); }

    void Int(std::int64_t Value) {
        char* at = Room(24);
        FUsed = std::size_t(std::to_chars(at, at + 24, Value).ptr - FOut.data());
    }

    // JSON has no NaN or infinity: those are null.
    void Real(double Value) {
        char buffer[64];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, Value);
        if (!std::isfinite(Value) || ec != std::errc())
            Put("null");
        else
            Put(std::string_view(buffer, std::size_t(end - buffer)));
    }

    // A report's text and file-system bytes, as AppendJsonText and AppendJsonPath write them;
    // plain ASCII, most of them, straight.
    void Text(std::string_view S) {
        if (Words w; Short(S, w))
            Quoted(S, w);
        else
            OtherText(S);
    }
    void Path(std::string_view S) {
        if (Words w; Short(S, w))
            Quoted(S, w);
        else if (IsPlainJson(S))
            Quoted(S);
        else
            AppendJsonPath(Flat(), S), FUsed = FOut.size();
    }

    // "Key": of a member; a comma before it unless it is the first.
    void Key(std::string_view Key, bool First) {
        if (Words w; Short(Key, w)) {
            const std::size_t n = Key.size();
            char* at = Room(n + 4);
            if (First)
                --FUsed;
            else
                *at++ = ',';
            *at = '"';
            Put(at + 1, n, w);
            at[n + 1] = '"';
            at[n + 2] = ':';
            return;
        }
        OtherKey(Key, First);
    }

private:
    [[gnu::noinline]] void OtherText(std::string_view S) {
        if (IsPlainJson(S))
            Quoted(S);
        else
            AppendJsonText(Flat(), S), FUsed = FOut.size();
    }
    // A key that is short, long or not plain, apart: the common case above keeps few registers.
    [[gnu::noinline]] void OtherKey(std::string_view Key, bool First) {
        if (!IsPlainJson(Key)) {
            if (!First) Put(',');
            Path(Key);
            Put(':');
            return;
        }
        char* at = Room(Key.size() + 4);
        if (First)
            --FUsed;
        else
            *at++ = ',';
        *at++ = '"';
        std::memcpy(at, Key.data(), Key.size());
        at[Key.size()] = '"';
        at[Key.size() + 1] = ':';
    }

    // A plain text of 4 to 16 bytes, most names and many values: looked at as two words that
    // may overlap, with no call, and copied from them by Put. False for any other text.
    struct Words {
        std::uint64_t First = 0, Last = 0;
    };
    static bool Short(std::string_view S, Words& W) {
        const std::size_t n = S.size();
        if (n >= 8 && n <= 16) {
            std::memcpy(&W.First, S.data(), 8);
            std::memcpy(&W.Last, S.data() + n - 8, 8);
            return PlainJsonWord(W.First) && PlainJsonWord(W.Last);
        }
        if (n < 4 || n >= 8) return false;
        std::uint32_t first, last;
        std::memcpy(&first, S.data(), 4);
        std::memcpy(&last, S.data() + n - 4, 4);
        W.First = first;
        W.Last = last;
        return PlainJsonWord(W.First | W.Last << 32);
    }
    static void Put(char* At, std::size_t Size, const Words& W) {
        if (Size >= 8) {
            std::memcpy(At, &W.First, 8);
            std::memcpy(At + Size - 8, &W.Last, 8);
        } else {
            const auto first = std::uint32_t(W.First), last = std::uint32_t(W.Last);
            std::memcpy(At, &first, 4);
            std::memcpy(At + Size - 4, &last, 4);
        }
    }

    char* Room(std::size_t Count) {
        if (FUsed + Count > FOut.size()) [[unlikely]]
            Grow(Count);
        char* at = FOut.data() + FUsed;
        FUsed += Count;
        return at;
    }
    // All the string's room first; past it, the string's own growth (twice its room), so a
    // record's buffer is never more than twice the record, as appending makes it.
    [[gnu::noinline]] void Grow(std::size_t Count) {
        FOut.resize(std::max(FUsed + Count, FOut.capacity()));
    }
    std::string& Flat() {
        FOut.resize(FUsed);
        return FOut;
    }
    void Quoted(std::string_view S, const Words& W) {
        char* at = Room(S.size() + 2);
        *at = '"';
        Put(at + 1, S.size(), W);
        at[S.size() + 1] = '"';
    }
    void Quoted(std::string_view S) {
        char* at = Room(S.size() + 2);
        *at = '"';
        std::memcpy(at + 1, S.data(), S.size());
        at[S.size() + 1] = '"';
    }

    std::string& FOut;
    std::size_t FUsed;
};

void AppendJson(JsonWriter& Out, const Field& F) {
    switch (F.Kind) {
    case Field::Type::Null: Out.Put("null"); return;
    case Field::Type::Bool: Out.Put(F.BoolValue ? "true" : "false"); return;
    case Field::Type::Int: Out.Int(F.IntValue); return;
    case Field::Type::Real: Out.Real(F.RealValue); return;
    case Field::Type::Text: Out.Text(F.Bytes); return;
    case Field::Type::Path: Out.Path(F.Bytes); return;
    case Field::Type::Object:
        Out.Put('{');
        for (std::size_t i = 0; i < F.Children.size(); ++i) {
            Out.Key(F.Children[i].Key, i == 0);
            AppendJson(Out, F.Children[i]);
        }
        Out.Put('}');
        return;
    case Field::Type::Array:
        Out.Put('[');
        for (std::size_t i = 0; i < F.Children.size(); ++i) {
            if (i) Out.Put(',');
            AppendJson(Out, F.Children[i]);
        }
        Out.Put(']');
        return;
    }
}

// The record as RecordTree shapes it, written straight from the report: no tree is built, moved
// or freed for it. A test holds the two to the same bytes.

// Text made of UTF-8, as Utf8Field keeps it.
void AppendUtf8Json(JsonWriter& Out, std::string_view Text) {
    if (IsUtf8(Text))
        Out.Text(Text);
    else
        Out.Text(TextFromUtf8(Text));
}

void AppendShapedJson(JsonWriter& Out, const Field& F, std::string_view Null = "null");

// An object's members that JSON carries, each shown text meant for it as Key + "_text" after
// its value; First: no member is written before them.
void AppendShapedMembers(JsonWriter& Out, const std::vector<Field>& Members, bool First) {
    for (const Field& m : Members) {
        if (!m.InJson) continue;
        Out.Key(m.Key, First);
        First = false;
        // The values of most members, without a call.
        if (m.Kind == Field::Type::Text)
            Out.Text(m.Bytes);
        else if (m.Kind == Field::Type::Bool)
            Out.Put(m.BoolValue ? std::string_view("true") : std::string_view("false"));
        else if (m.Kind == Field::Type::Int)
            Out.Int(m.IntValue);
        else
            AppendShapedJson(Out, m);
        if (!m.ShownInJson) continue;
        thread_local std::string key;  // a name made here, not one that stays
        key.assign(m.Key).append("_text");
        Out.Key(key, false);
        AppendUtf8Json(Out, m.Shown);
    }
}

// A value as JSON carries it; Null is what a Null value of the record's own members is.
void AppendShapedJson(JsonWriter& Out, const Field& F, std::string_view Null) {
    switch (F.Kind) {
    case Field::Type::Null: Out.Put(Null); return;
    case Field::Type::Object:
        Out.Put('{');
        AppendShapedMembers(Out, F.Children, true);
        Out.Put('}');
        return;
    case Field::Type::Array:
        Out.Put('[');
        for (std::size_t i = 0; i < F.Children.size(); ++i) {
            if (i) Out.Put(',');
            AppendShapedJson(Out, F.Children[i]);
        }
        Out.Put(']');
        return;
    default: AppendJson(Out, F); return;
    }
}

// The standard view: what the file holds, for people. It is written from the record that JSON
// carries (stream, tags, each tag's frames or items), so the two never tell different stories.

const Field* Member(const Field& Object, std::string_view Key) {
    for (const Field& m : Object.Children)
        if (m.Key == Key) return &m;
    return nullptr;
}

// A record's member as text for a terminal; empty for a value it does not hold.
std::string Plain(const Field* F) {
    if (!F) return {};
    if (F->Kind == Field::Type::Text) return TerminalText(std::string_view(F->Bytes));
    if (F->Kind == Field::Type::Int) return IntToStr(F->IntValue);
    return {};
}

std::string TwoDigits(std::int64_t N) { return (N < 10 ? "0" : "") + IntToStr(N); }

// "3:25.120 (205.120 s)", "1:02:03.004 (3723.004 s)" past an hour; both from one rounding to
// the millisecond, so they never disagree.
std::string TimeText(double Seconds, std::string_view Separator) {
    if (!std::isfinite(Seconds) || Seconds < 0) return {};
    // Beyond some 30,000 years a clock says nothing more.
    if (Seconds >= 1e12) return FixedText(Seconds, 3, Separator) + " s";
    const std::int64_t ms = std::llround(Seconds * 1000.0);
    const std::int64_t whole = ms / 1000, hours = whole / 3600;
    std::string fraction = IntToStr(ms % 1000 + 1000).substr(1);
    std::string clock = hours ? IntToStr(hours) + ":" + TwoDigits(whole / 60 % 60)
                              : IntToStr(whole / 60);
    clock += ":" + TwoDigits(whole % 60);
    clock.append(Separator).append(fraction);
    return clock + " (" + IntToStr(whole) + std::string(Separator) + fraction + " s)";
}

std::string_view FormatName(std::string_view Key) {
    constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"musepack", "Musepack"}, {"cdda", "CD audio"}, {"riff", "RIFF"},
        {"mp3", "MP3"},           {"mp2", "MP2"},       {"mp1", "MP1"},
        {"mpeg", "MPEG audio"},
        {"mp4", "MP4"},           {"aac", "AAC"},       {"alac", "ALAC"}};

    for (const auto& [key, name] : names)
        if (key == Key) return name;
    return Key;
}

// The title of the section of Key ("APE tag"), or Key.
std::string_view TitleOf(const Report& R, std::string_view Key) {
    for (const Section& s : R.Sections)
        if (s.Key == Key) return s.Title;
    return Key;
}

void AppendStream(std::string& Out, const Report& R) {
    const Field& stream = R.Stream;
    if (stream.Kind != Field::Type::Object) return;
    const std::string_view sep = R.Separator;
    const auto line = [&](std::string_view Label, const std::string& Value) {
        if (!Value.empty()) AppendLine(Out, FieldIndent, Label, Value);
    };
    const auto number = [&](std::string_view Key) -> const Field* {
        const Field* m = Member(stream, Key);
        return m && m->Kind == Field::Type::Int ? m : nullptr;
    };
    Out += "  Stream\n";
    const std::string format = Plain(Member(stream, "format"));
    const std::string container = Plain(Member(stream, "container"));
    std::string name(FormatName(format));
    if (!container.empty() && container != format)
        name += " (" + std::string(FormatName(container)) + ")";
    line("Format", name);
    if (const Field* d = Member(stream, "duration"); d && d->Kind == Field::Type::Real)
        line("Duration", TimeText(d->RealValue, sep));
    if (const Field* rate = number("sample_rate")) line("Sample rate", Plain(rate) + " Hz");
    line("Channels", Plain(number("channels")));
    line("Bits per sample", Plain(number("bits_per_sample")));
    if (const Field* samples = number("samples")) {
        const Field* exact = Member(stream, "samples_exact");
        line("Samples", Plain(samples) + (exact && exact->BoolValue ? "" : " (estimated)"));
    }
    if (const Field* rate = number("bit_rate")) {
        std::string text = IntToStr(std::llround(double(rate->IntValue) / 1000.0)) + " kbit/s";
        std::string mode = Plain(Member(stream, "bit_rate_mode"));
        for (char& c : mode) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        line("Bit rate", mode.empty() ? text : text + ", " + mode);
    }
    if (const Field* lossless = Member(stream, "lossless");
        lossless && lossless->Kind == Field::Type::Bool)
        line("Lossless", lossless->BoolValue ? "Yes" : "No");
    line("Encoder", Plain(Member(stream, "encoder")));
    // A delay or padding of none is the rule, not a fact worth a line.
    for (const auto& [key, label] : {std::pair{"encoder_delay", "Encoder delay"},
                                     std::pair{"encoder_padding", "Encoder padding"}})
        if (const Field* n = number(key); n && n->IntValue > 0)
            line(label, Plain(n) + " samples");
    if (const Field* gain = Member(stream, "replay_gain"); gain && gain->Kind == Field::Type::Object) {
        const std::string from = Plain(Member(stream, "replay_gain_from"));
        AppendLine(Out, FieldIndent, "ReplayGain",
                   from == "stream" ? "from the stream"
                   : from == "lame" ? "from the LAME tag"
                                    : "from the " + std::string(TitleOf(R, from)));
        for (const auto& [key, label, digits, unit] :
             {std::tuple{"track_gain_db", "Track gain", 2, " dB"},
              std::tuple{"track_peak", "Track peak", 6, ""},
              std::tuple{"album_gain_db", "Album gain", 2, " dB"},
              std::tuple{"album_peak", "Album peak", 6, ""}})
            if (const Field* v = Member(*gain, key); v && v->Kind == Field::Type::Real)
                AppendLine(Out, FieldIndent + 2, label, FixedText(v->RealValue, digits, sep) + unit);
    }
    if (const Field* warnings = Member(stream, "warnings"))
        for (const Field& w : warnings->Children) line("Warning", Plain(&w));
}

// The text line a tag section wrote for a field (it carries "(cut)"), if any.
const Field* TextLineOf(const Report& R, const Field* From, std::string_view Key) {
    for (const Section& s : R.Sections)
        if (From && From->Kind == Field::Type::Text && s.Key == From->Bytes)
            for (const Field& f : s.Fields)
                if (f.Key == Key && !f.InJson && !f.Shown.empty()) return &f;
    return nullptr;
}

void AppendTags(std::string& Out, const Report& R) {
    if (R.Tags.Children.empty()) return;
    const auto text = [&](std::string_view Key) {
        const Field* value = Member(R.Tags, Key);
        if (!value) return std::string();
        if (const Field* line = TextLineOf(R, Member(R.TagsFrom, Key), Key))
            return line->Shown;
        return Plain(value);
    };
    // A number with its total: "3/12"; a total alone keeps its own line.
    const auto ofTotal = [&](std::string_view Key, std::string_view TotalKey) {
        const std::string n = text(Key), total = text(TotalKey);
        return n.empty() || total.empty() ? n : n + "/" + total;
    };
    Out += "  Tags\n";
    const auto line = [&](std::string_view Label, const std::string& Value) {
        if (!Value.empty()) AppendLine(Out, FieldIndent, Label, Value);
    };
    line("Title", text("title"));
    line("Artist", text("artist"));
    line("Album", text("album"));
    line("Album artist", text("album_artist"));
    line("Track", ofTotal("track", "track_total"));
    if (text("track").empty()) line("Track total", text("track_total"));
    line("Disc", ofTotal("disc", "disc_total"));
    if (text("disc").empty()) line("Disc total", text("disc_total"));
    line("Year", text("year"));
    line("Genre", text("genre"));
    line("Composer", text("composer"));
    line("Comment", text("comment"));
    line("Copyright", text("copyright"));
    line("Encoded by", text("encoder"));
    line("Language", text("language"));
    line("Link", text("link"));
}

bool IsReplayGainName(std::string_view Name) {
    for (const std::string_view n : {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK",
                                     "REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK"})
        if (EqualNoCaseAscii(Name, n)) return true;
    return false;
}

// "front cover, image/jpeg, 48213 bytes" from a frame's or item's picture member: its type by
// name (by number where it has none), MIME type and description where known, then its size.
std::string PictureText(const Field& Picture) {
    std::string text;
    const auto add = [&](const std::string& Part) {
        if (!Part.empty()) text += (text.empty() ? "" : ", ") + Part;
    };
    const Field* name = Member(Picture, "type_name");
    const Field* type = Member(Picture, "type");
    if (name && name->Kind == Field::Type::Text)
        add(Plain(name));
    else if (type && type->Kind == Field::Type::Int)
        add("type " + IntToStr(type->IntValue));
    for (const std::string_view key : {"mime", "description"})
        if (const Field* m = Member(Picture, key); m && m->Kind == Field::Type::Text) add(Plain(m));
    if (const Field* size = Member(Picture, "size"); size && size->Kind == Field::Type::Int)
        add(IntToStr(size->IntValue) + " bytes");
    return text;
}

// "ID3v2 frames": each frame that feeds none of the fields the tags block shows.
void AppendFrames(std::string& Block, const Section& S, bool GainShown) {
    const Field* frames = nullptr;
    for (const Field& f : S.Fields)
        if (f.Key == "frames" && f.Kind == Field::Type::Array) frames = &f;
    if (!frames) return;
    const auto natural = [&](std::string_view Key) {
        for (const Field& f : S.Fields)
            if (f.Key == Key && f.InJson) return Plain(&f);
        return std::string();
    };
    const std::string comment = natural("comment"), link = natural("link");
    bool commentShown = false;
    for (const Field& frame : frames->Children) {
        const std::string id = Plain(Member(frame, "id"));
        const std::string description = Plain(Member(frame, "description"));
        const Field* text = Member(frame, "text");
        const std::string value = Plain(text);
        const bool comments = id == "COMM" || id == "COM", links = id == "WXXX" || id == "WXX";
        // The one comment and the one link the tag gives are shown; other frames of those IDs
        // are not.
        if (comments && !commentShown && text && value == comment) {
            commentShown = true;
            continue;
        }
        if (links && text && value == link) continue;
        // A frame that feeds a field shows there, unless it could not be read (encrypted).
        if (!comments && !links && text && id3v2::FieldPosition(id) >= 0) continue;
        if (GainShown && (id == "TXXX" || id == "TXX") && IsReplayGainName(description)) continue;
        std::string label = id;
        if (!description.empty()) label.append(" (").append(description).append(")");
        if (const Field* picture = Member(frame, "picture")) {
            AppendEscapedLine(Block, FieldIndent, "Picture", PictureText(*picture));
            continue;
        }
        if (text) {
            if (value.empty()) continue;
            const Field* cut = Member(frame, "cut");
            AppendEscapedLine(Block, FieldIndent, label,
                              value + (cut && cut->BoolValue ? " (cut)" : ""));
            continue;
        }
        const Field* encrypted = Member(frame, "encrypted");
        AppendEscapedLine(Block, FieldIndent, label,
                          Plain(Member(frame, "size")) + " bytes" +
                              (encrypted && encrypted->BoolValue ? ", encrypted" : ""));
    }
}

// An APE key as a field's key ("Album Artist" as "albumartist", "album_artist" too).
std::string Folded(std::string_view Key) {
    std::string folded;
    for (const char c : Key)
        if (c != ' ' && c != '_') folded += LowerAscii(c);
    return folded;
}

// "APE items": each item that gives none of the fields the tags block shows.
void AppendItems(std::string& Block, const Section& S, bool GainShown) {
    const Field* items = nullptr;
    std::vector<std::string> fields;  // the tag's fields, folded
    for (const Field& f : S.Fields) {
        if (f.Key == "items" && f.Kind == Field::Type::Array) items = &f;
        else if (f.InJson && (f.Kind == Field::Type::Text || f.Kind == Field::Type::Int))
            fields.push_back(Folded(f.Key));
    }
    if (!items) return;
    for (const Field& item : items->Children) {
        const Field* key = Member(item, "key");
        const std::string folded = key ? Folded(key->Bytes) : std::string();
        if (std::find(fields.begin(), fields.end(), folded) != fields.end()) continue;
        if (GainShown && key && IsReplayGainName(key->Bytes)) continue;
        // An item that feeds a field under another name (a Vorbis comment's TRACKNUMBER, DATE)
        // says so to the text output alone.
        if (const Field* feeds = Member(item, "feeds"); feeds && !feeds->InJson && feeds->BoolValue)
            continue;
        const std::string label = Plain(key);
        if (const Field* picture = Member(item, "picture")) {
            AppendEscapedLine(Block, FieldIndent, "Picture", PictureText(*picture));
            continue;
        }
        if (const Field* text = Member(item, "text")) {
            if (text->Bytes.empty()) continue;
            const Field* cut = Member(item, "cut");
            AppendEscapedLine(Block, FieldIndent, label,
                              Plain(text) + (cut && cut->BoolValue ? " (cut)" : ""));
            continue;
        }
        const std::string name = Plain(Member(item, "name"));
        AppendEscapedLine(Block, FieldIndent, label,
                          (name.empty() ? "" : name + ", ") + Plain(Member(item, "size")) +
                              " bytes");
    }
}

// A tag's block: what the tags block does not show of it, and its warnings.
void AppendTagBlock(std::string& Out, const Report& R, const Section& S) {
    const Field* from = Member(R.Stream, "replay_gain_from");
    const bool gainShown = from && from->Kind == Field::Type::Text && from->Bytes == S.Key;
    std::string block;
    if (S.Key == "id3v2")
        AppendFrames(block, S, gainShown);
    else if (S.Key == "ape" || S.Key == "vorbis_comment")
        AppendItems(block, S, gainShown);
    for (const Field& f : S.Fields) {
        if (f.InJson || !f.InText) continue;
        const std::string value = TextValue(f);
        // Lyrics3v2 shows each field on a line of its own, MP4 tags each item; every tag its
        // warnings.
        if (value.empty() ||
            (f.Key != "warning" &&
             !((S.Key == "lyrics3v2" || S.Key == "mp4_tags") && f.Key.empty())))
            continue;
        AppendLine(block, FieldIndent, f.Label, value);
    }
    if (block.empty()) return;
    Out.append("  ").append(S.Details).append("\n").append(block);
}

// A format's own details: the fields of its section that the blocks above do not show.
void AppendDetails(std::string& Out, const Report& R, const Section& S) {
    std::string block;
    const Field* from = Member(R.Stream, "replay_gain_from");
    const bool gainFromStream = from && (Plain(from) == "stream" || Plain(from) == "lame");
    for (const Field& f : S.Fields) {
        if (!f.InText || f.Kind == Field::Type::Null) continue;
        if (std::find(S.Common.begin(), S.Common.end(), f.Key) != S.Common.end()) continue;
        if (f.Key == "replay_gain" && gainFromStream) continue;
        // Times read as times, as the stream's duration does.
        std::string value = f.Key == "position" && f.Kind == Field::Type::Real
                                ? TimeText(f.RealValue, R.Separator)
                                : TextValue(f);
        if (value.empty() && f.Kind != Field::Type::Object) continue;
        if (const Field* same = Member(R.Stream, f.Key); same && Plain(same) == value) continue;
        AppendLine(block, FieldIndent, f.Label, value);
        if (f.Kind == Field::Type::Object) AppendFields(block, f.Children, FieldIndent + 2, false);
    }
    if (block.empty()) return;
    Out.append("  ").append(S.Details).append("\n").append(block);
}

bool IsTagSection(const Section& S) {
    for (const ReaderKind& row : ReaderKinds)
        if (row.Key == S.Key) return row.Tag != TagAt::NoTag;
    return false;
}

void AppendStandardView(std::string& Out, const Report& R) {
    const std::size_t start = Out.size();
    AppendStream(Out, R);
    AppendTags(Out, R);
    for (const Section& s : R.Sections)
        if (s.Ran && (s.Read || s.StandardWhenUnread) && !s.Details.empty() && IsTagSection(s))
            AppendTagBlock(Out, R, s);
    for (const Section& s : R.Sections)
        if (s.Ran && s.Read && !s.Details.empty() && !IsTagSection(s)) AppendDetails(Out, R, s);
    if (Out.size() == start) Out += "  No tags\n";
}

}  // namespace

std::string TextRecord(const Report& R) {
    std::string out = TerminalPath(R.Path) + '\n';
    if (!R.Note.empty()) out += "  " + TerminalPath(R.Note) + '\n';
    if (R.View == TextView::Standard || R.View == TextView::All) AppendStandardView(out, R);
    for (const Section& s : R.Sections) {
        if (!s.InText || R.View == TextView::Standard) continue;
        out += "  ";
        out += s.Title;
        out += '\n';
        if (!s.Ran) {
            AppendLine(out, FieldIndent, "Ran", "No");
            continue;
        }
        if (!s.Read) {
            AppendLine(out, FieldIndent, "Read", "No");
            if (!s.StandardWhenUnread) continue;
        }
        AppendFields(out, s.Fields, FieldIndent, false);
    }
    out += '\n';
    return out;
}

std::string JsonText(const Field& F) {
    std::string out;
    {
        JsonWriter json(out, 4096);
        AppendJson(json, F);
    }
    return out;
}

void AppendJsonRecord(std::string& Out, const Report& R) {
    JsonWriter json(Out, 8192);
    json.Put("{\"path\":");
    json.Path(R.Path);
    json.Put(",\"kind\":");
    AppendUtf8Json(json, R.Kind);
    json.Put(R.Read ? ",\"read\":true" : ",\"read\":false");
    if (!R.Read) {
        json.Put(",\"error\":");
        json.Path(R.Error);
    }
    json.Put(",\"stream\":");
    AppendShapedJson(json, R.Stream, "null");
    json.Put(",\"tags\":");
    AppendShapedJson(json, R.Tags, "{}");
    json.Put(",\"tags_from\":");
    AppendShapedJson(json, R.TagsFrom, "{}");
    for (const Section& s : R.Sections) {
        json.Key(s.Key, false);
        if (!s.Ran) {
            json.Put("{\"ran\":false}");
            continue;
        }
        json.Put(s.Read ? "{\"read\":true" : "{\"read\":false");
        if (s.Read || s.StandardWhenUnread) AppendShapedMembers(json, s.Fields, false);
        json.Put('}');
    }
    json.Put('}');
}

std::string JsonRecord(const Report& R) {
    std::string out;
    AppendJsonRecord(out, R);
    return out;
}
}  // namespace tagscope
