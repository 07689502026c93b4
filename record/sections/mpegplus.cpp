/*
 * Lays out the fields of the exact MPEGplus reader as a report section, in display order. Numeric
 * IDs and other raw values go to JSON alone, while the text output gets worded forms of the same
 * facts.
 */
#include "record/Sections.h"

#include "platform/Text.h"
#include "readers/MPEGplus.h"
#include "readers/Wording.h"

namespace tagscope {

Section MPEGplusSection(const TMPEGplus& M, std::string_view Separator) {
    Section s = MakeSection("MPEGplus stream", "mpegplus", true);
    Shown(s.Add(BoolField("Valid header", "valid", M.Valid())), ValidHeaderText(M));
    JsonOnly(s.Add(BoolField("Corrupted", "corrupted", M.Corrupted())));
    JsonOnly(s.Add(IntField("Channel mode ID", "channel_mode_id", M.ChannelModeID())));
    s.Add(CodePageField("Channel mode", "channel_mode", M.ChannelMode()));
    Shown(s.Add(IntField("File size", "file_size", M.FileSize())), BytesText(M.FileSize()));
    s.Add(IntField("Frame count", "frame_count", M.FrameCount()));
    Shown(s.Add(IntField("Bit rate", "bit_rate", M.BitRate())), KbitText(M.BitRate()));
    Shown(s.Add(IntField("Header bit rate", "header_bit_rate", M.HeaderBitRate())),
          KbitText(M.HeaderBitRate()), false);
    // Worked out once because two fields use it: the shown text of the numeric version, and the
    // JSON text under "type_text".
    const std::string type = StreamTypeText(M);
    Shown(s.Add(IntField("Type", "stream_version", M.StreamVersion())), type, false);
    JsonOnly(s.Add(CodePageField("Type", "type_text", type)));
    JsonOnly(s.Add(IntField("Profile ID", "profile_id", M.ProfileID())));
    JsonOnly(s.Add(CodePageField("Profile", "profile", M.Profile())));
    Shown(s.Add(RealField("Duration", "duration", M.Duration())), Seconds(M.Duration(), Separator));
    // Runs after the last Add, so that for an invalid header it works on the complete section.
    if (!M.Valid()) TextShowsOnlyFirst(s);
    return s;
}

}  // namespace tagscope
