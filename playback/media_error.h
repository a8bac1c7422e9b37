// The outcome of a request to the sound system. None is success; the other values say why a
// recording could not be opened or played. Values without a name may come from other services,
// which is why a service may have no text for a code.
#pragma once

enum class MediaError : int {
    None = 0,
    FileNotFound, // no file of that name in any folder searched
    NotMidiFile, // not a standard MIDI file, or a damaged one
    Unreadable, // a folder, a device, no permission, too large
    NoSoundFont, // no General MIDI soundfont installed
    NoAudioOutput, // no sound server could be reached, or it stopped taking sound
    NoDevice, // a device that is not open
};
