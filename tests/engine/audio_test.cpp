/*
 * Tests audio playback at three levels: a recording device on its own, the shared Audio facade
 * with a recorder installed, and the platform device under SDL. The SDL tests share a fixture that
 * writes small WAV files into a temporary asset root, and each picks its driver through
 * SDL_AUDIODRIVER before it creates the device. The play calls hand back nothing these tests read,
 * so LogCapture takes over the process-wide log sink and the collected lines show what the device
 * complained about.
 */
#include "engine/Audio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Files.h"
#include "engine/Log.h"
#include "support/ScopedEnvironment.h"

namespace {

using testsupport::ScopedEnvironment;

namespace fs = std::filesystem;
using engine::RecordingAudioDevice;
using Kind = RecordingAudioDevice::Kind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(RecordingAudioDevice, RecordsEveryRequestAndPassesItOn) {
  auto inner = std::make_unique<RecordingAudioDevice>();
  // The recorder takes ownership of the inner device, so this plain pointer has to be fetched
  // before the move.
  RecordingAudioDevice* next = inner.get();
  RecordingAudioDevice recorder(std::move(inner));

  recorder.playEffect("sound/se_tap.wav", 1.0f, -0.5f, 0.25f);
  recorder.playMusic("sound/bgm_title.wav", true);
  recorder.playEffect("sound/se_pop.wav", 1.0f, 0.0f, 1.0f);
  EXPECT_TRUE(recorder.isMusicPlaying());
  recorder.stopMusic();
  EXPECT_FALSE(recorder.isMusicPlaying());
  EXPECT_EQ(recorder.currentMusic(), "sound/bgm_title.wav");  // still the one last started
  recorder.playMusic("sound/bgm_game.wav", false);

  for (const RecordingAudioDevice* device : {&recorder, next}) {
    // Six calls reach the recorder but one is a query, isMusicPlaying and currentMusic not being
    // requests: effect, music, effect, stop and music remain. The assertion is fatal because the
    // indexing below needs all five.
    ASSERT_EQ(device->requests().size(), 5u);
    const auto& r = device->requests();
    EXPECT_EQ(r[0].kind, Kind::Effect);
    EXPECT_EQ(r[0].file, "sound/se_tap.wav");
    EXPECT_EQ(r[0].pan, -0.5f);
    EXPECT_EQ(r[0].gain, 0.25f);
    EXPECT_EQ(r[1].kind, Kind::Music);
    EXPECT_TRUE(r[1].loop);
    EXPECT_EQ(r[3].kind, Kind::StopMusic);
    EXPECT_EQ(r[4].file, "sound/bgm_game.wav");
    EXPECT_FALSE(r[4].loop);
    EXPECT_THAT(device->effects(), ElementsAre("sound/se_tap.wav", "sound/se_pop.wav"));
    EXPECT_TRUE(device->isMusicPlaying());
  }
  // Clearing is not passed on: the wrapped device keeps its five requests.
  recorder.clear();
  EXPECT_TRUE(recorder.requests().empty());
  EXPECT_EQ(next->requests().size(), 5u);
}

TEST(AudioFacade, UsesTheInstalledDeviceWithTheGameDefaults) {
  engine::Audio& audio = engine::Audio::shared();
  auto recorder = std::make_unique<RecordingAudioDevice>();
  RecordingAudioDevice* recorded = recorder.get();
  // The facade owns the recorder from here until setDevice(nullptr) replaces it below, so recorded
  // must not be used after that call.
  audio.setDevice(std::move(recorder));

  audio.playEffect("sound/se_fall.wav");
  audio.playMusic("sound/bgm_game.wav");
  EXPECT_TRUE(audio.isMusicPlaying());
  audio.stopMusic();
  EXPECT_FALSE(audio.isMusicPlaying());
  ASSERT_EQ(recorded->requests().size(), 3u);
  const auto& effect = recorded->requests()[0];
  // The call gave a file name alone, so these values come from the facade's defaults.
  EXPECT_EQ(effect.pitch, 1.0f);
  EXPECT_EQ(effect.pan, 0.0f);
  EXPECT_EQ(effect.gain, 1.0f);
  EXPECT_TRUE(recorded->requests()[1].loop);
  EXPECT_EQ(&audio.device(), recorded);

  audio.setDevice(nullptr);  // back to silence, never to no device
  EXPECT_NE(dynamic_cast<engine::SilentAudioDevice*>(&audio.device()), nullptr);
  audio.playEffect("sound/se_fall.wav");
}

// Log lines captured while alive.
class LogCapture {
 public:
  // The sink keeps a pointer to this object, so the capture must stay where it was built. The
  // destructor installs an empty sink rather than the previous one, so captures must not be
  // nested.
  LogCapture() {
    engine::setLogSink([this](engine::LogLevel, const std::string& tag, const std::string& line) {
      lines_.push_back(tag + ": " + line);
    });
  }
  ~LogCapture() { engine::setLogSink({}); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// Emits the lowest byte first whatever the byte order of the host. The rate 22050 is 0x5622, so
// four bytes come out as 22 56 00 00.
void writeLittleEndian(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// A short 16-bit mono tone.
void writeWav(const fs::path& path, int samples) {
  std::ofstream out(path, std::ios::binary);
  // Two bytes per sample: 2205 samples last a tenth of a second and fill 4410 bytes.
  const uint32_t rate = 22050, dataBytes = static_cast<uint32_t>(samples) * 2;
  out << "RIFF";
  // A RIFF size counts what follows the size field itself: 36 bytes of remaining header plus the
  // samples, 4446 for the short tone.
  writeLittleEndian(out, 36 + dataBytes, 4);
  out << "WAVEfmt ";
  writeLittleEndian(out, 16, 4);
  writeLittleEndian(out, 1, 2);  // PCM
  writeLittleEndian(out, 1, 2);  // mono
  writeLittleEndian(out, rate, 4);
  // Bytes per second, then bytes per sample frame, then bits per sample; the three must agree with
  // the mono 16-bit layout.
  writeLittleEndian(out, rate * 2, 4);
  writeLittleEndian(out, 2, 2);
  writeLittleEndian(out, 16, 2);
  out << "data";
  writeLittleEndian(out, dataBytes, 4);
  for (int i = 0; i < samples; ++i) {
    const double value = 8000 * std::sin(i * 2 * 3.14159265 * 440 / rate);
    // Going through int16_t keeps the two's complement form of negative samples: -1 is written as
    // FF FF.
    writeLittleEndian(out, static_cast<uint32_t>(static_cast<int16_t>(value)) & 0xFFFF, 2);
  }
}

class SdlAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and pattern
    // then holds the real name.
    std::string pattern = (fs::temp_directory_path() / "qt-audio-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "sound");
    writeWav(dir_ / "sound" / "tone.wav", 2205);
    writeWav(dir_ / "sound" / "tune.wav", 22050);
    // The asset root is shared by the whole process, so the old one is saved here and put back in
    // TearDown.
    previousRoot_ = engine::files::getAssetRoot();
    engine::files::setAssetRoot(dir_.string());
  }
  // Runs after the test body's locals are gone, so the device is destroyed before its files are
  // deleted.
  void TearDown() override {
    engine::files::setAssetRoot(previousRoot_);
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::string previousRoot_;
};

TEST_F(SdlAudio, DummyDriverPlaysEffectsAndMusicWithoutComplaint) {
  ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
  // Declared before the device and so destroyed after it, which lets the capture also catch lines
  // logged while the device shuts down.
  LogCapture logs;
  std::unique_ptr<engine::AudioDevice> device = engine::createPlatformAudioDevice();
  // If the silent fallback came back instead, the first log line is printed to tell why.
  ASSERT_EQ(dynamic_cast<engine::SilentAudioDevice*>(device.get()), nullptr)
      << (logs.lines().empty() ? "" : logs.lines()[0]);

  for (int i = 0; i < 40; ++i) {  // more than there are channels
    device->playEffect("sound/tone.wav", 1.0f, (i % 3) - 1.0f, 0.5f);
  }
  // A pan that is not a number and a gain far above 1 must be accepted without a log line.
  device->playEffect("sound/tone.wav", 1.0f, NAN, 7.0f);
  EXPECT_FALSE(device->isMusicPlaying());
  device->playMusic("sound/tune.wav", true);
  EXPECT_TRUE(device->isMusicPlaying());
  device->stopMusic();
  EXPECT_FALSE(device->isMusicPlaying());
  device->playMusic("sound/tune.wav", true);  // cached: plays again from the start
  EXPECT_TRUE(device->isMusicPlaying());
  EXPECT_THAT(logs.lines(), ::testing::IsEmpty());
  device.reset();
}

TEST_F(SdlAudio, MissingFilesAndPitchAreReportedOnceEach) {
  ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
  LogCapture logs;
  std::unique_ptr<engine::AudioDevice> device = engine::createPlatformAudioDevice();
  // Nine calls, each with something to report, must leave three lines: one per missing file and
  // one for the unsupported pitch.
  for (int i = 0; i < 3; ++i) {
    device->playEffect("sound/nothing.wav", 1.0f, 0.0f, 1.0f);
    device->playEffect("sound/tone.wav", 1.5f, 0.0f, 1.0f);
    device->playMusic("sound/no_music.wav", true);
  }
  EXPECT_FALSE(device->isMusicPlaying());
  ASSERT_EQ(logs.lines().size(), 3u) << ::testing::PrintToString(logs.lines());
  EXPECT_THAT(logs.lines(), ::testing::Contains(HasSubstr("sound/nothing.wav")));
  EXPECT_THAT(logs.lines(), ::testing::Contains(HasSubstr("sound/no_music.wav")));
  EXPECT_THAT(logs.lines(), ::testing::Contains(HasSubstr("pitch")));
  for (const std::string& line : logs.lines()) {
    if (line.find("nothing.wav") != std::string::npos) {
      // The message must give the full path under the asset root, not just the relative name that
      // was asked for.
      EXPECT_THAT(line, HasSubstr((dir_ / "sound" / "nothing.wav").string()));
    }
  }
}

TEST_F(SdlAudio, WithoutAnAudioDeviceTheGamePlaysSilentlyAfterOneLine) {
  // SDL knows no driver of this name, so opening fails and the factory falls back to the silent
  // device.
  ScopedEnvironment driver("SDL_AUDIODRIVER", "no-such-audio-driver");
  LogCapture logs;
  std::unique_ptr<engine::AudioDevice> device = engine::createPlatformAudioDevice();
  ASSERT_NE(dynamic_cast<engine::SilentAudioDevice*>(device.get()), nullptr);
  device->playEffect("sound/tone.wav", 1.0f, 0.0f, 1.0f);
  device->playMusic("sound/tune.wav", true);
  ASSERT_EQ(logs.lines().size(), 1u) << ::testing::PrintToString(logs.lines());
  // The two checks leave out the text between the parentheses, which this test does not pin down.
  EXPECT_THAT(logs.lines()[0], HasSubstr("no audio device ("));
  EXPECT_THAT(logs.lines()[0], HasSubstr("); the game plays silently"));
}

// The game plays an MP3 as an effect; SDL_mixer must load it like a WAV. Needs an encoder to
// make the file.
TEST_F(SdlAudio, Mp3LoadsAsAnEffect) {
  const fs::path wav = dir_ / "sound" / "tone.wav";
  const fs::path mp3 = dir_ / "sound" / "tone.mp3";
  const std::string command =
      "lame --quiet '" + wav.string() + "' '" + mp3.string() + "' >/dev/null 2>&1";
  // The exit status and the file are both checked, so a machine without the encoder skips the test
  // instead of failing it.
  if (std::system(command.c_str()) != 0 || !fs::exists(mp3)) {
    GTEST_SKIP() << "lame is not available to make an MP3";
  }
  ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
  LogCapture logs;
  std::unique_ptr<engine::AudioDevice> device = engine::createPlatformAudioDevice();
  device->playEffect("sound/tone.mp3", 1.0f, 0.0f, 1.0f);
  EXPECT_THAT(logs.lines(), ::testing::IsEmpty());
}

}  // namespace
