"""The shape of a record as TypedDicts, so that editors and type checkers know its keys.

``tagscope.read`` and ``tagscope.scan`` give ``Record``; ``record["stream"]["duration"]`` is an
``Optional[float]`` to a checker, ``record["stream"]`` itself ``Optional[Stream]`` (None where no
stream reader applies). The members are those of docs/tagscope.schema.json, which says what
each one holds. A key a record need not have is declared in a class of ``total=False``: the tag
objects are ``{"ran": False}`` where their reader did not run, ``{"read": False}`` where it
could not read the file, and have their natural keys only for the fields the tag holds.
"""

from typing import List, Optional, TypedDict

__all__ = [
    "Record", "Stream", "ReplayGain", "Tags", "TagsFrom", "CDATrack", "MPEGplus", "Musepack",
    "MusepackReplayGain", "ID3v1", "ID3v1Exact", "ID3v2", "ID3v2Exact", "APE", "APEExact",
    "Lyrics3v2", "Lyrics3v2Field", "Frame", "Item", "Picture", "WavPack", "TTA", "MonkeysAudio", "MPEG",
    "MPEGVbrHeader", "MPEGLame", "MP4", "MP4Track", "MP4Chapter", "MP4Tags", "MP4Item",
    "FLAC", "FLACBlock", "FLACBlockCueSheet", "FLACBlockCueSheetTracksElement", "FLACBlockPicture",
    "VorbisComment", "VorbisCommentItemsElement",
]


class ReplayGain(TypedDict):
    track_gain_db: Optional[float]
    track_peak: Optional[float]
    album_gain_db: Optional[float]
    album_peak: Optional[float]


class Stream(TypedDict):
    """The common stream facts, the same members for every format; None where unknown."""
    format: str
    container: str
    sample_rate: Optional[int]
    channels: Optional[int]
    bits_per_sample: Optional[int]
    samples: Optional[int]
    samples_exact: bool
    duration: Optional[float]
    bit_rate: Optional[int]
    bit_rate_mode: Optional[str]
    lossless: Optional[bool]
    encoder: Optional[str]
    encoder_delay: Optional[int]
    encoder_padding: Optional[int]
    replay_gain: Optional[ReplayGain]
    replay_gain_from: Optional[str]
    warnings: List[str]


class Tags(TypedDict, total=False):
    """The merged standard view: only the fields some tag holds."""
    title: str
    artist: str
    album: str
    album_artist: str
    year: str
    genre: str
    comment: str
    composer: str
    encoder: str
    copyright: str
    language: str
    link: str
    track: int
    track_total: int
    disc: int
    disc_total: int


class TagsFrom(TypedDict, total=False):
    """For each key of Tags, the key of the tag object that gave it ("ape", "cdatrack", ...)."""
    title: str
    artist: str
    album: str
    album_artist: str
    year: str
    genre: str
    comment: str
    composer: str
    encoder: str
    copyright: str
    language: str
    link: str
    track: str
    track_total: str
    disc: str
    disc_total: str


class Picture(TypedDict):
    type: Optional[int]
    type_name: Optional[str]
    mime: Optional[str]
    description: Optional[str]
    size: Optional[int]
    offset: Optional[int]


class _Frame(TypedDict):
    id: str
    size: int
    compressed: bool
    encrypted: bool


class Frame(_Frame, total=False):
    """An ID3v2 frame of "frames"."""
    language: str
    description: str
    text: str
    cut: bool
    picture: Picture


class _Item(TypedDict):
    key: str
    type: str
    size: int


class Item(_Item, total=False):
    """An APE item of "items"."""
    text: str
    cut: bool
    name: str
    picture: Picture


class Lyrics3v2Field(TypedDict):
    id: str
    size: int
    text: str
    cut: bool


class CDATrack(TypedDict, total=False):
    ran: bool
    read: bool
    valid: bool
    title: str
    artist: str
    album: str
    duration: float
    duration_text: str
    track: int
    position: float
    position_text: str
    disc_database: str
    disc_database_found: bool
    disc_id: Optional[str]
    disc_entry_found: bool
    disc_entry: Optional[str]


class MPEGplus(TypedDict, total=False):
    """The exact Musepack reader's facts."""
    ran: bool
    read: bool
    valid: bool
    valid_text: str
    corrupted: bool
    channel_mode_id: int
    channel_mode: str
    file_size: int
    file_size_text: str
    frame_count: int
    bit_rate: int
    bit_rate_text: str
    header_bit_rate: int
    stream_version: int
    type_text: str
    profile_id: int
    profile: str
    duration: float
    duration_text: str


class MusepackReplayGain(TypedDict):
    """None where the stream stores 0 (not stored)."""
    title_gain_db: Optional[float]
    title_peak: Optional[float]
    album_gain_db: Optional[float]
    album_peak: Optional[float]


class Musepack(TypedDict, total=False):
    """The standard Musepack reader's facts (stream versions 4 to 8)."""
    ran: bool
    read: bool
    valid: bool
    error: Optional[str]
    stream_version: Optional[int]
    sample_rate: Optional[int]
    channels: Optional[int]
    samples: Optional[int]
    beginning_silence: Optional[int]
    duration: Optional[float]
    bit_rate: Optional[int]
    profile: Optional[str]
    quality: Optional[float]
    encoder: Optional[str]
    pns: Optional[bool]
    mid_side: Optional[bool]
    max_bands: Optional[int]
    frames_per_packet: Optional[int]
    gapless: Optional[bool]
    seek_table: Optional[bool]
    crc_ok: Optional[bool]
    replay_gain: Optional[MusepackReplayGain]


class ID3v1Exact(TypedDict):
    exists: bool
    version_id: int
    title: str
    artist: str
    album: str
    year: str
    comment: str
    track: int
    genre_id: int
    genre: str


class ID3v1(TypedDict, total=False):
    ran: bool
    read: bool
    exists: bool
    title: str
    artist: str
    album: str
    year: str
    comment: str
    genre: str
    track: int
    warnings: List[str]
    exact: ID3v1Exact


class ID3v2Exact(TypedDict):
    exists: bool
    version_id: int
    size: int
    title: str
    artist: str
    album: str
    track: int
    year: str
    genre: str
    comment: str
    composer: str
    encoder: str
    copyright: str
    language: str
    link: str


class ID3v2(TypedDict, total=False):
    ran: bool
    read: bool
    exists: bool
    title: str
    artist: str
    album: str
    album_artist: str
    year: str
    genre: str
    comment: str
    composer: str
    encoder: str
    copyright: str
    language: str
    link: str
    track: int
    track_total: int
    disc: int
    disc_total: int
    frames: List[Frame]
    frames_cut: bool
    warnings: List[str]
    exact: ID3v2Exact


class APEExact(TypedDict):
    exists: bool
    version: int
    size: int
    title: str
    artist: str
    album: str
    track: int
    year: str
    genre: str
    comment: str
    copyright: str


class APE(TypedDict, total=False):
    ran: bool
    read: bool
    exists: bool
    title: str
    artist: str
    album: str
    album_artist: str
    year: str
    genre: str
    comment: str
    composer: str
    copyright: str
    track: int
    track_total: int
    disc: int
    disc_total: int
    items: List[Item]
    items_cut: bool
    warnings: List[str]
    exact: APEExact


class Lyrics3v2(TypedDict, total=False):
    ran: bool
    read: bool
    exists: bool
    size: int
    fields: List[Lyrics3v2Field]
    fields_cut: bool


class _WavPack(TypedDict):
    read: bool


class WavPack(_WavPack, total=False):
    ran: bool
    valid: bool
    error: Optional[str]
    version: Optional[int]
    stream_version: Optional[int]
    flags: Optional[int]
    sample_rate: Optional[int]
    channels: Optional[int]
    channel_mask: Optional[int]
    bytes_per_sample: Optional[int]
    bits_per_sample: Optional[int]
    samples: Optional[int]
    samples_from_last_block: Optional[bool]
    duration: Optional[float]
    bit_rate: Optional[int]
    lossless: Optional[bool]
    hybrid: Optional[bool]
    lossless_with_correction_file: Optional[bool]
    float: Optional[bool]
    dsd: Optional[bool]
    joint_stereo: Optional[bool]
    false_stereo: Optional[bool]
    blocks_per_frame: Optional[int]
    block_samples: Optional[int]
    mode: Optional[str]
    extra_level: Optional[int]
    config_flags: Optional[int]
    correction_file_made: Optional[bool]
    md5: Optional[str]
    warnings: List[str]


class _TTA(TypedDict):
    read: bool


class TTA(_TTA, total=False):
    ran: bool
    valid: bool
    error: Optional[str]
    format: Optional[int]
    channels: Optional[int]
    bits_per_sample: Optional[int]
    sample_rate: Optional[int]
    data_length: Optional[int]
    samples: Optional[int]
    frame_length: Optional[int]
    frames: Optional[int]
    duration: Optional[float]
    bit_rate: Optional[int]
    crc_ok: Optional[bool]
    warnings: List[str]


class _MonkeysAudio(TypedDict):
    read: bool


class MonkeysAudio(_MonkeysAudio, total=False):
    ran: bool
    valid: bool
    error: Optional[str]
    version: Optional[int]
    descriptor: Optional[bool]
    compression_level: Optional[int]
    compression: Optional[str]
    format_flags: Optional[int]
    channels: Optional[int]
    bits_per_sample: Optional[int]
    sample_rate: Optional[int]
    blocks_per_frame: Optional[int]
    final_frame_blocks: Optional[int]
    total_frames: Optional[int]
    samples: Optional[int]
    duration: Optional[float]
    bit_rate: Optional[int]
    flag_8bit: Optional[bool]
    flag_24bit: Optional[bool]
    flag_crc: Optional[bool]
    flag_peak_level: Optional[bool]
    peak_level: Optional[int]
    seek_elements: Optional[int]
    creates_wav_header: Optional[bool]
    floating_point: Optional[bool]
    descriptor_bytes: Optional[int]
    header_bytes: Optional[int]
    seek_table_bytes: Optional[int]
    wav_header_bytes: Optional[int]
    frame_data_bytes: Optional[int]
    terminating_bytes: Optional[int]
    md5: Optional[str]
    warnings: List[str]


class _MPEGVbrHeader(TypedDict):
    type: str
    offset: int
    frames: Optional[int]
    bytes: Optional[int]
    quality: Optional[int]
    toc: bool


class MPEGVbrHeader(_MPEGVbrHeader, total=False):
    version: Optional[int]
    delay: Optional[int]
    toc_entries: Optional[int]


class MPEGLame(TypedDict, total=False):
    encoder: str
    revision: int
    vbr_method: str
    preset: int
    lowpass: Optional[int]
    lowpass_text: str
    peak: Optional[float]
    radio_gain_db: Optional[float]
    audiophile_gain_db: Optional[float]
    bit_rate_kbps: int
    encoder_delay: int
    encoder_padding: int
    source_rate: str
    stereo_mode: int
    music_length: int
    music_crc: int
    tag_crc: int
    tag_crc_ok: bool


class MPEG(TypedDict, total=False):
    read: bool
    ran: bool
    valid: bool
    error: Optional[str]
    version: str
    layer: int
    channel_mode: str
    mode_extension: int
    crc_protected: bool
    copyright: bool
    original: bool
    emphasis: str
    free_format: bool
    first_frame_offset: int
    audio_size: int
    frame_count: Optional[int]
    frame_count_from: Optional[str]
    vbr_header: Optional[MPEGVbrHeader]
    lame: Optional[MPEGLame]
    itunes_samples: Optional[int]



class MP4Track(TypedDict):
    id: int
    handler: str
    sample_entry: str
    timescale: Optional[int]
    duration: Optional[float]
    language: Optional[str]


class MP4Chapter(TypedDict):
    start: float
    title: str


class _MP4Item(TypedDict):
    key: str
    data_type: Optional[int]
    size: int


class MP4Item(_MP4Item, total=False):
    mean: str
    name: str
    text: str
    cut: bool
    value: int
    number: Optional[int]
    total: Optional[int]
    picture: Picture


class MP4(TypedDict, total=False):
    read: bool
    ran: bool
    valid: bool
    error: Optional[str]
    major_brand: Optional[str]
    compatible_brands: List[str]
    fragmented: bool
    moov_after_mdat: bool
    sample_entry: Optional[str]
    object_type_indication: Optional[int]
    audio_object_type: Optional[int]
    profile: Optional[str]
    sbr: Optional[str]
    ps: Optional[bool]
    channel_configuration: Optional[int]
    frame_length: Optional[int]
    sample_rate: Optional[int]
    channels: Optional[int]
    bits_per_sample: Optional[int]
    samples: Optional[int]
    duration: Optional[float]
    bit_rate: Optional[int]
    max_bit_rate: Optional[int]
    avg_bit_rate: Optional[int]
    encoder_delay: Optional[int]
    encoder_padding: Optional[int]
    delay_from: Optional[str]
    media_timescale: Optional[int]
    media_duration: Optional[int]
    packets: Optional[int]
    audio_bytes: Optional[int]
    movie_timescale: Optional[int]
    movie_duration: Optional[int]
    edit_media_time: Optional[int]
    edit_duration: Optional[int]
    tracks: List[MP4Track]
    chapters: List[MP4Chapter]


class MP4Tags(TypedDict, total=False):
    ran: bool
    read: bool
    exists: bool
    size: int
    title: str
    artist: str
    album: str
    album_artist: str
    track: int
    track_total: int
    disc: int
    disc_total: int
    year: str
    genre: str
    comment: str
    composer: str
    copyright: str
    encoder: str
    items: List[MP4Item]
    items_cut: bool
    warnings: List[str]



class FLACBlockCueSheetTracksElement(TypedDict):
    number: int
    offset: int
    isrc: str
    audio: bool
    pre_emphasis: bool
    index_points: int


class FLACBlockCueSheet(TypedDict):
    catalog_number: str
    lead_in: int
    cd: bool
    stored_tracks: int
    tracks: List[FLACBlockCueSheetTracksElement]


class FLACBlockPicture(TypedDict):
    type: int
    type_name: Optional[str]
    mime: Optional[str]
    description: Optional[str]
    size: Optional[int]
    offset: Optional[int]
    width: Optional[int]
    height: Optional[int]
    depth: Optional[int]
    colors: Optional[int]


class _FLACBlock(TypedDict):
    type: int
    type_name: str
    offset: int
    length: int
    last: bool


class FLACBlock(_FLACBlock, total=False):
    application_id: int
    seek_points: int
    cue_sheet: FLACBlockCueSheet
    picture: FLACBlockPicture


class FLAC(TypedDict, total=False):
    read: bool
    valid: bool
    error: Optional[str]
    sample_rate: Optional[int]
    channels: Optional[int]
    bits_per_sample: Optional[int]
    total_samples: Optional[int]
    samples: Optional[int]
    samples_from: Optional[str]
    duration: Optional[float]
    bit_rate: Optional[int]
    min_block_size: Optional[int]
    max_block_size: Optional[int]
    min_frame_size: Optional[int]
    max_frame_size: Optional[int]
    md5: Optional[str]
    stream_start: int
    audio_start: Optional[int]
    audio_bytes: int
    blocks: List[FLACBlock]
    blocks_cut: bool
    warnings: List[str]


class OggStream(TypedDict):
    serial: int
    offset: int
    codec: str


class Ogg(TypedDict, total=False):
    read: bool
    valid: bool
    error: Optional[str]
    codec: Optional[str]
    serial: int
    sample_rate: Optional[int]
    channels: Optional[int]
    bits_per_sample: Optional[int]
    last_granule: Optional[int]
    samples: Optional[int]
    duration: Optional[float]
    bit_rate: Optional[int]
    vorbis_version: Optional[int]
    bit_rate_maximum: Optional[int]
    bit_rate_nominal: Optional[int]
    bit_rate_minimum: Optional[int]
    block_size_0: Optional[int]
    block_size_1: Optional[int]
    opus_version: Optional[int]
    pre_skip: Optional[int]
    input_sample_rate: Optional[int]
    output_gain: Optional[int]
    mapping_family: Optional[int]
    stream_count: Optional[int]
    coupled_count: Optional[int]
    flac_mapping_version: Optional[int]
    header_packets: Optional[int]
    total_samples: Optional[int]
    header_pages: int
    audio_start: Optional[int]
    last_page_offset: Optional[int]
    more_streams: bool
    end_serial: Optional[int]
    end_codec: Optional[str]
    streams: List[OggStream]
    warnings: List[str]


class _VorbisCommentItemsElement(TypedDict):
    key: str
    size: int


class VorbisCommentItemsElement(_VorbisCommentItemsElement, total=False):
    text: str
    cut: bool
    picture: Picture


class VorbisComment(TypedDict, total=False):
    ran: bool
    read: bool
    exists: bool
    size: int
    vendor: Optional[str]
    title: str
    artist: str
    album: str
    album_artist: str
    year: str
    genre: str
    comment: str
    composer: str
    encoder: str
    copyright: str
    language: str
    track: int
    track_total: int
    disc: int
    disc_total: int
    items: List[VorbisCommentItemsElement]
    items_cut: bool
    warnings: List[str]



class _Record(TypedDict):
    path: Optional[str]  # None: memory or a file object read without a name
    kind: str
    read: bool
    stream: Optional[Stream]
    tags: Tags
    tags_from: TagsFrom


class Record(_Record, total=False):
    """One file's record: one element of ``tagscope --json``."""
    error: str
    cdatrack: CDATrack
    mpegplus: MPEGplus
    musepack: Musepack
    wavpack: WavPack
    tta: TTA
    mp4: MP4
    flac: FLAC
    monkeys_audio: MonkeysAudio
    ogg: Ogg
    mpeg: MPEG
    id3v1: ID3v1
    id3v2: ID3v2
    ape: APE
    lyrics3v2: Lyrics3v2
    mp4_tags: MP4Tags
    vorbis_comment: VorbisComment
