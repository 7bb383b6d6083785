// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/sound/alsa_midi.h"

#include <RtMidi.h>
#include <alsa/asoundlib.h>

#include <iostream>
#include <memory>

namespace starwake::host {

namespace {

// The connected client, null while there is none. It is set only once its port is open, so the
// functions that send and close need test nothing else.
std::unique_ptr<RtMidiOut> output;

// RtMidi prints its errors to std::cerr before it throws them; the host
// reports them itself.
class CerrSilenced {
public:
    CerrSilenced() : saved_(std::cerr.rdbuf(nullptr)) {}
    ~CerrSilenced() {
        std::cerr.rdbuf(saved_);
        // Writing without a buffer sets badbit, and a stream in that state prints nothing, so the
        // flags are cleared for the host's own messages.
        std::cerr.clear();
    }
    CerrSilenced(const CerrSilenced&) = delete;
    CerrSilenced& operator=(const CerrSilenced&) = delete;

private:
    std::streambuf* saved_;
};

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Warnings after the port is open (a message that could not be sent) are
// not worth stopping the game for.
void ignoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

bool sequencerPresent(std::string* error) {
    quietAlsaLibrary();
    snd_seq_t* seq = nullptr;
    const int result = snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0);
    if (result < 0) {
        *error = std::string(
                     "no MIDI sequencer on this machine: the ALSA sequencer cannot be "
                     "opened (") +
                 snd_strerror(result) + ")";
        return false;
    }
    snd_seq_close(seq);
    return true;
}

std::unique_ptr<RtMidiOut> newClient(std::string* error) {
    if (!sequencerPresent(error)) return nullptr;
    CerrSilenced quiet;
    try {
        auto client = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Starwake");
        // From here on RtMidi hands its errors to the callback instead of throwing them. Those of
        // the constructor came before and are still caught below.
        client->setErrorCallback(ignoreRtMidiError, nullptr);
        return client;
    } catch (const RtMidiError& e) {
        *error = "the ALSA sequencer cannot be used: " + e.getMessage();
        return nullptr;
    }
}

// A name's index is RtMidi's port number, which openAlsaOutput relies on when it passes
// choosePort's result to openPort, so no entry may be left out or sorted.
std::vector<std::string> portNames(RtMidiOut& client) {
    std::vector<std::string> names;
    CerrSilenced quiet;
    const unsigned count = client.getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(client.getPortName(i));
    return names;
}

// Only ASCII letters change, whatever the locale; bytes of UTF-8 names pass as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool containsIgnoringCase(const std::string& text, const std::string& part) {
    if (part.size() > text.size()) return false;
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < part.size() && lower(text[at + i]) == lower(part[i])) ++i;
        if (i == part.size()) return true;
    }
    return false;
}

}  // namespace

void quietAlsaLibrary() { snd_lib_error_set_handler(ignoreAlsaError); }

bool alsaOutputPorts(std::vector<std::string>* names, std::string* error) {
    auto client = newClient(error);
    if (client == nullptr) return false;
    *names = portNames(*client);
    return true;
}

int choosePort(const std::vector<std::string>& names, const std::string& wanted) {
    // Every name contains the empty string, so without this the first port would be taken.
    if (wanted.empty()) return -1;
    // Exact names get a full pass first: with "Synth 10" and "Synth 1", the wish "Synth 1" gives
    // 1, where a search by part alone would stop at 0.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == wanted) return static_cast<int>(i);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (containsIgnoringCase(names[i], wanted)) return static_cast<int>(i);
    return -1;
}

bool openAlsaOutput(const std::string& wanted, std::string* error) {
    auto client = newClient(error);
    if (client == nullptr) return false;
    const std::vector<std::string> names = portNames(*client);
    const int port = choosePort(names, wanted);
    if (port < 0) {
        *error = "no MIDI output port matches \"" + wanted + "\"";
        if (names.empty()) {
            *error += " (the sequencer has no output ports)";
        } else {
            *error += "; the ports are:";
            for (const std::string& name : names) *error += "\n  " + name;
        }
        return false;
    }
    CerrSilenced quiet;
    try {
        client->openPort(static_cast<unsigned>(port), "Starwake out");
    } catch (const RtMidiError& e) {
        *error = "cannot connect to the MIDI port \"" + names[static_cast<std::size_t>(port)] +
                 "\": " + e.getMessage();
        return false;
    }
    // The error callback keeps a failed openPort from throwing, so the port itself is asked.
    if (!client->isPortOpen()) {
        *error =
            "cannot connect to the MIDI port \"" + names[static_cast<std::size_t>(port)] + "\"";
        return false;
    }
    // Only a connected client replaces the old one, so a failed call leaves an earlier connection
    // in place.
    output = std::move(client);
    return true;
}

void alsaOutputMessage(const MidiMessage& message) {
    if (output == nullptr) return;
    // All three bytes are filled, but length decides how many go out: a program change sends two.
    const unsigned char bytes[3] = {message.status, message.data1, message.data2};
    CerrSilenced quiet;
    try {
        output->sendMessage(bytes, message.length);
    } catch (const RtMidiError&) {
        // A synthesizer that went away leaves the game silent, not stopped.
    }
}

void closeAlsaOutput() {
    if (output == nullptr) return;
    // The status is 0xB0 | 9 = 0xB9, so the bytes sent are 0xB9, 123 and 0. This must precede the
    // reset, after which alsaOutputMessage does nothing.
    const MidiMessage allNotesOff{MIDI_CONTROL_CHANGE | PERCUSSION_CHANNEL, MIDI_ALL_NOTES_OFF, 0,
                                  3};
    alsaOutputMessage(allNotesOff);
    output.reset();
}

}  // namespace starwake::host
