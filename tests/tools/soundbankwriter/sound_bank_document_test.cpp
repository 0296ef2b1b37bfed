// Sound bank documents: refused documents, the synthesised tones against
// their closed forms, and the shipped stand-in banks read back from their
// images.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sound/ssnd_bank.h"
#include "platform/sound/ssnd_types.h"
#include "tools/soundbankwriter/sound_bank_document.h"

namespace {

// A file that cannot be opened gives an empty string and no error here, so a caller learns of it
// only from what it does with the text. Binary mode hands the bytes on as they are stored.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Root mean square of samples from up to but not including to, scaled so that full scale is 1: a
// square wave at half amplitude gives 0.5. The range must hold at least one sample, as an empty
// one divides 0 by 0, and the indices are not checked against the size.
double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += (s[i] / 32767.0) * (s[i] / 32767.0);
  return std::sqrt(sum / static_cast<double>(to - from));
}

// Wraps a body in a bank that is valid apart from it, so a case carries just its own mistake. The
// body can count on a Bus called "bus", which several cases reuse as a duplicate name or as a
// wrong target.
std::string Bank(const std::string& body) { return "<SoundBank name='B'><Bus name='bus'/>" + body + "</SoundBank>"; }

// Several cases sit exactly on a limit to pin which side it belongs to: 4000 Hz at a rate of 8000
// is rate/2 itself, a marker at 1 s in a 1 s sound is already past the end, and a second curve
// point at x 1 after x 1 does not count as ascending.
TEST(SoundBankDocument, MalformedDocumentsAreRefusedWithTheirReason) {
  const struct {
    const char* name;
    std::string xml;
    // A fragment that has to occur somewhere in the message, so the wording around it may change
    // without breaking the case.
    const char* error;
  } cases[] = {
      {"not XML", "<SoundBank name='B'>", "XML: "},
      {"other root", "<Bank name='B'/>", "the root element is not <SoundBank>"},
      {"no bank name", "<SoundBank/>", "the bank has no name"},
      {"name twice", Bank("<Sound name='bus'/>"), "\"bus\" given twice"},
      {"unknown bus", Bank("<Sound name='s' bus='other'/>"), "\"other\" names no Bus"},
      {"sound as bus", Bank("<Sound name='s'/><Sound name='t' bus='s'/>"), "\"s\" names no Bus"},
      {"three channels", Bank("<Sound name='s' channels='3'/>"), "\"s\": channels must be 1 or 2"},
      {"rate too low", Bank("<Sound name='s' rate='100'/>"), "\"s\": rate out of 8000-192000"},
      {"no length", Bank("<Sound name='s' seconds='0'/>"), "\"s\": seconds out of (0, 600]"},
      {"above Nyquist", Bank("<Sound name='s' rate='8000' frequency='4000'/>"), "frequency out of [0, rate/2)"},
      {"loud", Bank("<Sound name='s' amplitude='1.5'/>"), "amplitude out of [0, 1]"},
      {"unknown wave", Bank("<Sound name='s' wave='pulse'/>"), "unknown wave \"pulse\""},
      {"loop past end", Bank("<Sound name='s' seconds='1' loop='true' loopEnd='2'/>"), "loop points outside"},
      {"loop reversed", Bank("<Sound name='s' loop='true' loopStart='0.5' loopEnd='0.25'/>"), "loop points outside"},
      {"marker past end", Bank("<Sound name='s' seconds='1'><Marker at='1' id='1'/></Sound>"), "marker outside"},
      {"streamed external", Bank("<Sound name='s' streamed='true' external='true'/>"), "streamed and external"},
      {"streamed input", Bank("<Sound name='s' streamed='true' input='true'/>"), "an audio input is neither"},
      {"external input", Bank("<Sound name='s' external='true' input='true'/>"), "an audio input is neither"},
      {"empty container", Bank("<Sound name='s'/><SwitchContainer name='c' group='g'/>"), "a reference without"},
      {"child of nothing",
       Bank("<Sound name='s'/><SwitchContainer name='c' group='g' default='s'><Child state='a' "
            "sound='x'/></SwitchContainer>"),
       "\"x\" names no Sound"},
      {"play a bus", Bank("<Event name='e'><Play target='bus'/></Event>"), "\"bus\" names no Sound"},
      {"unknown action", Bank("<Event name='e'><Fade target='bus'/></Event>"), "unknown action <Fade>"},
      {"state without value", Bank("<Event name='e'><SetState group='g'/></Event>"), "needs group and state"},
      {"curve without points", Bank("<Sound name='s'/><Curve rtpc='r' target='s'/>"), "curve \"r\" has no point"},
      {"curve x not ascending",
       Bank("<Sound name='s'/><Curve rtpc='r' target='s'><Point x='1' y='0'/>"
            "<Point x='1' y='2'/></Curve>"),
       "points need finite x ascending"},
      {"unknown property",
       Bank("<Sound name='s'/><Curve rtpc='r' target='s' property='pan'><Point x='0' y='0'/>"
            "</Curve>"),
       "unknown property \"pan\""},
      {"unknown effect", "<SoundBank name='B'><Bus name='b' effect='chorus'/></SoundBank>", "unknown effect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so neither a half-read bank nor a message left by the case before
    // can influence the result.
    SoundBankSource source;
    std::string error;
    EXPECT_FALSE(SoundBankDocument::Read(c.xml, &source, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(SoundBankDocument, TonesMatchTheirClosedForms) {
  const uint32_t rate = 48000;
  // A tone's RMS: sine A/sqrt(2), square A, saw A/sqrt(3); away from the fades.
  const struct {
    const char* wave;
    double rms;
  } waves[] = {{"sine", 0.5 / std::sqrt(2.0)}, {"square", 0.5}, {"saw", 0.5 / std::sqrt(3.0)}};
  for (const auto& w : waves) {
    SCOPED_TRACE(w.wave);
    // At 48000 samples a second a 1000 Hz tone takes 48 samples a cycle. One second in one channel
    // must give exactly 48000 samples.
    const auto s = SoundBankDocument::Synthesise(w.wave, 1000, 1000, 0.5, rate, rate, 1, false);
    ASSERT_EQ(s.size(), rate);
    // Leaves out the first and last 0.1 s, where the fades would pull the level down. The 38400
    // samples between are 800 whole cycles, so no part cycle skews the mean; the sine should come
    // to about 0.354.
    EXPECT_NEAR(Rms(s, 4800, 43200), w.rms, 0.005);
    // Non-looping sounds fade in and out.
    EXPECT_EQ(s.front(), 0);
    EXPECT_EQ(s.back(), 0);
  }
  // A looping tone is tuned to whole cycles: the sample after the end (the
  // loop's start again) follows the last one as closely as any other pair.
  const auto loop = SoundBankDocument::Synthesise("sine", 110.3, 110.3, 0.5, 2 * rate, rate, 2, true);
  // The largest step between neighbouring frames is the yardstick for the seam. The samples are
  // interleaved, so the loop goes by 2 to stay in one channel; neighbours in the vector would be
  // the two equal channels of one frame.
  int maxStep = 0;
  for (size_t i = 2; i < loop.size(); i += 2) maxStep = std::max(maxStep, std::abs(loop[i] - loop[i - 2]));
  // Compares the first frame with the last one. Untuned, 110.3 Hz over 2 s is 220.6 cycles, which
  // would stop partway through a cycle and could jump at the seam by more than the tone itself
  // does.
  EXPECT_LE(std::abs(loop[0] - loop[loop.size() - 2]), maxStep);
  EXPECT_EQ(loop[0], 0);
  for (size_t i = 0; i < loop.size(); i += 2) ASSERT_EQ(loop[i], loop[i + 1]);  // both channels alike
  // Measured from end to end, unlike the tones above: a looping tone holds whole cycles and must
  // have no fades, which would lower this figure. That also allows the tighter tolerance.
  EXPECT_NEAR(Rms(loop, 0, loop.size()), 0.5 / std::sqrt(2.0), 0.002);
  // Noise stays within its amplitude and is not silent; silence is.
  const auto noise = SoundBankDocument::Synthesise("noise", 0, 0, 0.25, rate, rate, 1, false);
  // 0.25 of 32767 is 8191.75, so 8192 is the bound once a sample is rounded to a whole number.
  for (int16_t v : noise) ASSERT_LE(std::abs(v), 8192);
  // A floor well under the 0.144 that evenly spread noise of amplitude 0.25 would have, so the
  // check does not hang on the exact random values.
  EXPECT_GT(Rms(noise, 4800, 43200), 0.1);
  // Asked for at full amplitude and an audible frequency, so the zeros can only come from the
  // wave's name.
  const auto quiet = SoundBankDocument::Synthesise("silence", 440, 440, 1, 100, rate, 1, false);
  EXPECT_EQ(Rms(quiet, 0, quiet.size()), 0);
}

TEST(SoundBankDocument, TheStandInBanksReadBackFromTheirImages) {
  struct Expect {
    const char* file;
    const char* events[4];
    bool byName;
    size_t streamed, externals;
  };
  const Expect banks[] = {
      {"Init.xml", {"environment_play", "Pause_b", "Pause_e", "environment_stop"}, true, 0, 0},
      {"StandInSfx.xml", {"beep_play", "engine_b", "music_play", "voice_play"}, false, 1, 1},
      {"StandInVoice.xml",
       {"voice_granted_a", "voice_jump", "VoiceChat_Stream_bo", "VoiceChat_Stream_eo"},
       false,
       0,
       0},
  };
  for (const Expect& e : banks) {
    SCOPED_TRACE(e.file);
    SoundBankSource source;
    std::string error;
    ASSERT_TRUE(SoundBankDocument::Read(ReadText(std::string(STANDIN_AUDIO_BANKS) + "/" + e.file), &source, &error))
        << error;
    EXPECT_EQ(source.byName, e.byName);
    ASSERT_EQ(source.streamed.size(), e.streamed);
    ASSERT_EQ(source.externals.size(), e.externals);
    // The checks on ids, events and sounds below use what is read back from the image, so a field
    // lost in writing or reading shows up even when the document itself was read correctly.
    const auto image = ssnd::WriteBank(source.content);
    ssnd::BankContent back;
    ASSERT_TRUE(ssnd::ReadBank(image.data(), image.size(), &back, &error)) << error;
    // The image is searched by hashed names, so the bank and its events are compared through
    // HashName and not as text.
    EXPECT_EQ(back.id, ssnd::HashName(source.name.c_str()));
    for (const char* event : e.events) {
      bool found = false;
      for (const ssnd::BankEvent& ev : back.events) found = found || ev.id == ssnd::HashName(event);
      EXPECT_TRUE(found) << event;
    }
    // Streamed regions lie in the media file, one per streamed sound.
    for (const SoundBankStreamedFile& f : source.streamed) {
      // The sum is made in 64 bits, so a large offset plus size cannot wrap round to a small
      // number and pass.
      EXPECT_LE(uint64_t{f.offset} + f.size, source.media.size());
      bool named = false;
      for (const ssnd::BankSound& s : back.sounds) {
        // A region belongs to a sound when the file id agrees and the size equals its frames times
        // channels times 2 bytes: 48000 stereo frames need 192000 bytes.
        named =
            named || ((s.flags & ssnd::kSoundStreamed) && s.fileId == f.fileId && s.frames * s.channels * 2 == f.size);
      }
      EXPECT_TRUE(named);
    }
    // An audio input keeps no tone (the program's callbacks give it): the
    // bank's samples are the other in-bank sounds' alone.
    size_t inBank = 0, inputs = 0;
    for (const ssnd::BankSound& s : back.sounds) {
      // Tested before the in-bank case, because an input has neither the streamed nor the external
      // flag and would otherwise be added to the sample count.
      if (s.flags & ssnd::kSoundAudioInput) {
        ++inputs;
        EXPECT_EQ(s.id, ssnd::HashName("voice_chat_input"));
        EXPECT_EQ(s.channels, 1u);
      } else if ((s.flags & (ssnd::kSoundStreamed | ssnd::kSoundExternal)) == 0) {
        // Counts samples and not frames, as the bank's sample store holds a value for each
        // channel.
        inBank += size_t{s.frames} * s.channels;
      }
    }
    EXPECT_EQ(inputs, std::string(e.file) == "StandInVoice.xml" ? 1u : 0u);
    EXPECT_EQ(source.content.samples.size(), inBank);
  }
}

}  // namespace
