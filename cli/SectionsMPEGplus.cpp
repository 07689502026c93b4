/*
 * Builds the exact stream section from the MPEGplus reader; several facts share one line of text,
 * while JSON gets them as separate members.
 */
#include "cli/Sections.h"

#include "platform/Text.h"
#include "readers/MPEGplus.h"

namespace tagscope {

Section MPEGplusSection(const TMPEGplus& M, std::string_view Separator) {
    Section s = MakeSection("MPEGplus stream", "mpegplus", true);
    // A corrupted file with a valid header reads "Yes (file corrupted)", so the flag itself is
    // added next for JSON alone.
    Shown(s.Add(BoolField("Valid header", "valid", M.Valid())),
          std::string(M.Valid() ? "Yes" : "No") + (M.Corrupted() ? " (file corrupted)" : ""));
    JsonOnly(s.Add(BoolField("Corrupted", "corrupted", M.Corrupted())));
    JsonOnly(s.Add(IntField("Channel mode ID", "channel_mode_id", M.ChannelModeID())));
    s.Add(CodePageField("Channel mode", "channel_mode", M.ChannelMode()));
    Shown(s.Add(IntField("File size", "file_size", M.FileSize())), IntToStr(M.FileSize()) + " bytes");
    s.Add(IntField("Frame count", "frame_count", M.FrameCount()));
    Shown(s.Add(IntField("Bit rate", "bit_rate", M.BitRate())), IntToStr(M.BitRate()) + " kbit");
    Shown(s.Add(IntField("Header bit rate", "header_bit_rate", M.HeaderBitRate())),
          IntToStr(M.HeaderBitRate()) + " kbit", false);
    std::string type = "Stream version " + IntToStr(M.StreamVersion());
    // The profile is named for version 7 alone; for other versions the text ends after the number.
    if (M.StreamVersion() == 7) type += ", profile " + std::string(M.Profile());
    Shown(s.Add(IntField("Type", "stream_version", M.StreamVersion())), type, false);
    // Shown would name the text stream_version_text, after its field's key, so JSON is switched
    // off there and gets the text here as type_text.
    JsonOnly(s.Add(CodePageField("Type", "type_text", type)));
    JsonOnly(s.Add(IntField("Profile ID", "profile_id", M.ProfileID())));
    JsonOnly(s.Add(CodePageField("Profile", "profile", M.Profile())));
    Shown(s.Add(RealField("Duration", "duration", M.Duration())), Seconds(M.Duration(), Separator));
    if (!M.Valid()) TextShowsOnlyFirst(s);
    return s;
}

}  // namespace tagscope
