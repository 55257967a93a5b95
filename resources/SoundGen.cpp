// Writes the client's default sound sets into <folder>/sound: "sound00.ini" and "sound01.ini"
// (GBK), each with a folder of 16-bit PCM WAVE files at 22050 Hz: mono, except the effects whose
// parts move across the table (the shuffle, the dice), which are stereo. Voices are spoken by
// espeak-ng, effects synthesised by sox; both run from argument vectors, never through a
// shell. Every file written is read back and checked for format, length and level, so a
// silent or broken tool fails the build. The same bytes every build.
//
// usage: SoundGen <espeak-ng> <sox> <folder>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
typedef std::vector<std::string> Args;

const int kRate = 22050;

std::string g_strEspeak;
std::string g_strSox;
fs::path g_work;

// ---------------------------------------------------------------------------------------------
// Tools

bool Run(const Args& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "SoundGen: cannot start %s: %s\n", argv[0], std::strerror(errno));
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const std::string& a : args)
            line += a + " ";
        std::fprintf(stderr, "SoundGen: failed: %s\n", line.c_str());
        return false;
    }
    return true;
}

// sox with repeatable noise and dither, warnings off.
Args Sox() { return { g_strSox, "-R", "-V1" }; }

std::string Num(double v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.4g", v);
    return text;
}

std::string Temp(const std::string& name) { return (g_work / name).string(); }

// ---------------------------------------------------------------------------------------------
// Checking what was written

struct WaveCheck {
    double dMinSeconds;
    double dMaxSeconds;
    int nChannels = 1;
};

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[at + i];
    return v;
}

// 16-bit PCM at kRate with the channels asked for, the length in range, the peak between -12 and
// -0.5 dBFS, no run of clipped samples, and a stereo file's channels really apart.
bool CheckWave(const fs::path& path, const WaveCheck& check)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto fail = [&](const char* why) {
        std::fprintf(stderr, "SoundGen: %s: %s\n", path.c_str(), why);
        return false;
    };
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return fail("not a WAVE file");
    size_t at = 12;
    bool bFormat = false;
    size_t dataAt = 0, dataSize = 0;
    while (at + 8 <= b.size()) {
        const uint32_t size = Le(b, at + 4, 4);
        if (at + 8 + size > b.size())
            return fail("a chunk runs past the file");
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
            if (Le(b, at + 8, 2) != 1 || Le(b, at + 10, 2) != static_cast<uint32_t>(check.nChannels)
                || Le(b, at + 12, 4) != kRate || Le(b, at + 22, 2) != 16)
                return fail(
                    check.nChannels == 1 ? "not 16-bit PCM mono at 22050 Hz" : "not 16-bit PCM stereo at 22050 Hz");
            bFormat = true;
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            dataAt = at + 8;
            dataSize = size;
        }
        at += 8 + size + (size & 1);
    }
    if (!bFormat || !dataAt)
        return fail("no format or no data");
    const size_t samples = dataSize / 2;
    const double seconds = static_cast<double>(samples) / kRate / check.nChannels;
    if (seconds < check.dMinSeconds || seconds > check.dMaxSeconds) {
        std::fprintf(stderr, "SoundGen: %s: %.3f s is outside %.3f to %.3f s\n", path.c_str(), seconds,
            check.dMinSeconds, check.dMaxSeconds);
        return false;
    }
    int peak = 0, run = 0, longestRun = 0;
    double apart = 0;
    for (size_t i = 0; i < samples; ++i) {
        const int s = static_cast<int16_t>(Le(b, dataAt + 2 * i, 2));
        const int a = s < 0 ? -s : s;
        peak = a > peak ? a : peak;
        run = a >= 32767 ? run + 1 : 0;
        longestRun = run > longestRun ? run : longestRun;
        if (check.nChannels == 2 && i % 2 == 1)
            apart += std::fabs(s - static_cast<int16_t>(Le(b, dataAt + 2 * (i - 1), 2)));
    }
    if (check.nChannels == 2 && apart / (samples / 2.0) < 30)
        return fail("a stereo file whose channels are the same");
    const double peakDb = 20.0 * std::log10((peak + 1e-9) / 32768.0);
    if (peakDb < -12.0 || peakDb > -0.5 || longestRun > 2) {
        std::fprintf(stderr, "SoundGen: %s: peak %.2f dBFS, clipped run %d\n", path.c_str(), peakDb, longestRun);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Voices

struct VoiceStyle {
    const char* pszVoice; // espeak-ng voice and variant
    int nSpeed; // words a minute
    int nPitch; // 0 to 99
};

// A voice file: espeak's speech with the silence at both ends cut, a touch of room, peak -1 dBFS.
bool Speak(const std::string& text, const VoiceStyle& style, const fs::path& out)
{
    const std::string raw = Temp("speech.wav");
    if (!Run({ g_strEspeak, "-v", style.pszVoice, "-s", std::to_string(style.nSpeed), "-p",
            std::to_string(style.nPitch), "-z", "-w", raw, text }))
        return false;
    Args sox = Sox();
    const Args tail = { raw, "-b", "16", "-c", "1", "-r", std::to_string(kRate), out.string(),
        // the silence espeak leaves at both ends
        "highpass", "90", "silence", "1", "0.005", "-50d", "reverse", "silence", "1", "0.005", "-50d", "reverse",
        // a small room, its tail cut where it fades out
        "gain", "-4", "pad", "0", "0.2", "reverb", "12", "50", "40", "100", "0", "0", "reverse", "silence", "1", "0.01",
        "-62d", "fade", "t", "0.02", "reverse", "fade", "t", "0.004", "norm", "-1", "pad", "0.02", "0.02" };
    sox.insert(sox.end(), tail.begin(), tail.end());
    return Run(sox) && CheckWave(out, { 0.15, 5.0 });
}

// ---------------------------------------------------------------------------------------------
// Effects: layers synthesised at 44100 Hz (the plucked string needs it), each with its delay
// and gain, mixed, and brought to the effect's level.

struct Layer {
    Args synth; // sox effects after "-n"
    double dDelay;
    double dGainDb;
    double dPan = 0; // -1 left to 1 right, for a stereo effect
};

typedef std::vector<Layer> Layers;

// A tile or die hitting the table: a noise impulse through a ringing resonance, a body
// resonance below it and the bright tick of the impulse itself.
Layers Clack(double hz, double delay, double gainDb, double bandwidth = 25.0)
{
    const Args impulse = { "synth", "0.003", "whitenoise", "pad", "0", "0.18" };
    auto filtered = [&](Args filter) {
        Args a = impulse;
        a.insert(a.end(), filter.begin(), filter.end());
        a.insert(a.end(), { "norm", "-3" });
        return a;
    };
    return { { filtered({ "band", Num(hz), Num(bandwidth) }), delay, gainDb },
        { filtered({ "band", Num(hz * 0.57), Num(bandwidth * 1.6) }), delay, gainDb - 5 },
        { filtered({ "highpass", "2500" }), delay, gainDb - 12 } };
}

// One plucked note (semitones from A4) that dies away after its sustain.
Layers Note(int semitones, double delay, double gainDb, int sustain = 12, double seconds = 1.4)
{
    // The fade keeps the end of the note from clicking.
    return { { { "synth", Num(seconds), "pluck", "%" + std::to_string(semitones), "0", "0", std::to_string(sustain),
                   "fade", "t", "0", Num(seconds), Num(seconds * 0.4), "norm", "-3" },
        delay, gainDb } };
}

Layers Tone(const std::string& sweep, double seconds, double delay, double gainDb)
{
    return { { { "synth", Num(seconds), "sine", sweep, "fade", "q", "0.004", Num(seconds), Num(seconds * 0.6), "norm",
                   "-3" },
        delay, gainDb } };
}

struct Effect {
    Layers layers;
    double dLevelDb; // the peak of the result
    bool bRoom; // a reverberant tail for the tuned ones
    bool bStereo = false; // the layers keep their places across the table
};

// The same layers, placed from left (-1) to right (1).
Layers Panned(Layers layers, double pan)
{
    for (Layer& l : layers)
        l.dPan = pan;
    return layers;
}

Effect Fx(std::initializer_list<Layers> parts, double levelDb, bool room)
{
    Effect effect { {}, levelDb, room };
    for (const Layers& part : parts)
        effect.layers.insert(effect.layers.end(), part.begin(), part.end());
    return effect;
}

Effect Stereo(Effect effect)
{
    effect.bStereo = true;
    return effect;
}

bool Synthesise(const Effect& effect, const fs::path& out)
{
    std::vector<std::string> parts;
    double sum = 0.0;
    for (size_t i = 0; i < effect.layers.size(); ++i) {
        const Layer& layer = effect.layers[i];
        const std::string part = Temp("layer" + std::to_string(i) + ".wav");
        Args sox = Sox();
        sox.insert(sox.end(), { "-r", "44100", "-b", "16", "-c", "1", "-n", part });
        sox.insert(sox.end(), layer.synth.begin(), layer.synth.end());
        sox.insert(sox.end(), { "pad", Num(layer.dDelay), "0" });
        if (effect.bStereo) {
            // Constant power across the two channels.
            const double a = (layer.dPan + 1) * M_PI / 4;
            sox.insert(sox.end(), { "remix", "1v" + Num(std::cos(a)), "1v" + Num(std::sin(a)) });
        }
        if (!Run(sox))
            return false;
        parts.push_back(part);
        sum += std::pow(10.0, layer.dGainDb / 20.0);
    }
    // The gains are scaled so that the sum cannot clip; the level is set afterwards.
    Args sox = Sox();
    if (parts.size() > 1)
        sox.push_back("-m");
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts.size() > 1)
            sox.insert(sox.end(), { "-v", Num(std::pow(10.0, effect.layers[i].dGainDb / 20.0) / sum) });
        sox.push_back(parts[i]);
    }
    // The rate comes first: converting after the level would lower the peaks again.
    const int channels = effect.bStereo ? 2 : 1;
    sox.insert(sox.end(),
        { "-b", "16", "-c", std::to_string(channels), out.string(), "rate", std::to_string(kRate), "highpass", "60" });
    if (effect.bRoom)
        sox.insert(sox.end(), { "gain", "-6", "pad", "0", "0.4", "reverb", "30", "50", "60", "100", "0", "0" });
    sox.insert(sox.end(),
        { "reverse", "silence", "1", "0.005", "-60d", "fade", "t", "0.03", "reverse", "norm", Num(effect.dLevelDb) });
    return Run(sox) && CheckWave(out, { 0.04, 4.0, channels });
}

// ---------------------------------------------------------------------------------------------
// What the sets hold

// The plain key and the variant keys a seat's voice may ask for: with a variant, a set other
// than 0 is only found under the variant's own key.
const char* const s_aszVoiceKeys[] = { "Sound", "Sound0", "Sound1" };

struct Entry {
    std::string strSection;
    std::vector<std::string> vFiles;
    bool bVoice; // written under the variant keys too
    std::string strText; // phrases: "Text"
    int nType = 0; // phrases: "Type"
};

const char* const s_aszDigits[9] = { "一", "二", "三", "四", "五", "六", "七", "八", "九" };
const char* const s_aszSuits[3] = { "万", "条", "饼" };
const char* const s_aszHonours[4][4] = {
    { "东风", "南风", "西风", "北风" },
    { "红中", "发财", "白板", nullptr },
    { "梅", "兰", "竹", "菊" },
    { "春", "夏", "秋", "冬" },
};

// Calls and win cries; each has two takes, one picked at random.
struct Call {
    int nKind;
    int nId;
    const char* pszText;
};
const Call s_aCalls[] = {
    { 4, 1, "吃" },
    { 4, 2, "碰" },
    { 4, 4, "杠" },
    { 4, 8, "听牌" },
    { 4, 64, "补花" },
    { 5, 21, "胡了" },
    { 5, 22, "点炮" },
    { 5, 23, "自摸" },
    { 5, 24, "诈胡" },
    { 5, 25, "天胡" },
};

// Phrase categories: 1 greetings, 2 hurrying, 3 praise, 4 moods, 5 farewells.
struct Phrase {
    int nType;
    const char* pszText;
};
const Phrase s_aPhrases[] = {
    { 1, "大家好，很高兴认识各位！" },
    { 1, "欢迎欢迎，坐下来打几圈。" },
    { 1, "今天手气怎么样？" },
    { 1, "又见面了，老朋友！" },
    { 1, "各位好，请多关照。" },
    { 2, "快点吧，等得花儿都谢了。" },
    { 2, "别想了，出牌吧！" },
    { 2, "时间宝贵，抓紧一点。" },
    { 2, "你是在考虑人生吗？" },
    { 2, "快快快，该你出牌了。" },
    { 3, "打得好！" },
    { 3, "高手，佩服佩服！" },
    { 3, "这把牌真漂亮。" },
    { 3, "厉害，学到了。" },
    { 3, "祝贺你，胡得漂亮！" },
    { 4, "今天手气太差了。" },
    { 4, "不要走，决战到天亮！" },
    { 4, "哎呀，又放炮了。" },
    { 4, "这牌也能胡，服了你。" },
    { 4, "别高兴得太早哦。" },
    { 5, "我要走了，下次再玩。" },
    { 5, "再来一局吧！" },
    { 5, "谢谢大家，玩得很开心。" },
    { 5, "有事先走一步，各位慢玩。" },
    { 5, "明天再战！" },
};

struct NamedEffect {
    int nKind;
    int nId;
    const char* pszName;
    Effect effect;
};

// Semitones from A4.
enum {
    G4 = -2,
    Ab4 = -1,
    A4 = 0,
    Bb4 = 1,
    B4 = 2,
    C5 = 3,
    D5 = 5,
    E5 = 7,
    G5 = 10,
    A5 = 12,
    B5 = 14,
    C6 = 15,
    E6 = 19,
    G6 = 22
};

std::vector<NamedEffect> Effects()
{
    // The dice: small, bright hits coming closer together and fading, rolling from left to right.
    Effect dice { {}, -6.0, false, true };
    const double at[] = { 0, 0.06, 0.13, 0.19, 0.27, 0.33, 0.40, 0.46, 0.53, 0.58, 0.64 };
    for (int i = 0; i < 11; ++i) {
        const Layers hit = Panned(Clack(i % 2 ? 4100.0 : 3600.0, at[i], -1.3 * i, 40.0), -0.7 + 0.12 * i);
        dice.layers.insert(dice.layers.end(), hit.begin(), hit.end());
    }
    const Layers thump
        = { { { "synth", "0.12", "sine", "110", "fade", "q", "0", "0.12", "0.11", "norm", "-3" }, 0, -6 } };
    // A win: a rising arpeggio and the chord it spells, held.
    auto fanfare = [](std::initializer_list<int> run, double step, std::initializer_list<int> chord, double chordAt) {
        Effect e { {}, -3.0, true };
        double t = 0;
        for (int n : run) {
            const Layers note = Note(n, t, 0, 20, 1.8);
            e.layers.insert(e.layers.end(), note.begin(), note.end());
            t += step;
        }
        for (int n : chord) {
            const Layers note = Note(n, chordAt, -5, 25, 1.8);
            e.layers.insert(e.layers.end(), note.begin(), note.end());
        }
        return e;
    };
    return {
        { 5, 1, "dice", dice },
        { 5, 11, "hand_over", Fx({ Note(G5, 0, 0), Note(E5, 0.14, -1), Note(C5, 0.28, 0, 12, 1.6) }, -7.0, true) },
        // The shuffle: tiles knocking together here and there on the table.
        { 5, 12, "shuffle",
            Stereo(Fx({ Panned(Clack(2600, 0, 0, 30), -0.6), Panned(Clack(3100, 0.05, -3, 30), 0.5),
                          Panned(Clack(2200, 0.11, -2, 30), -0.1), Panned(Clack(2800, 0.16, -5, 30), 0.7) },
                -10.0, false)) },
        { 5, 14, "tile_draw", Fx({ Clack(2900, 0, 0) }, -9.0, false) },
        { 5, 15, "tile_discard", Fx({ Clack(2300, 0, 0, 22), Clack(2300, 0.032, -11, 22) }, -5.0, false) },
        { 5, 17, "deal_start", Fx({ Note(G5, 0, 0), Note(C6, 0.11, 0, 14) }, -6.0, true) },
        { 5, 19, "wall_built", Fx({ Clack(1900, 0, 0), Clack(1900, 0.075, -3), thump }, -6.0, false) },
        { 6, 31, "warning", Fx({ Tone("1320", 0.11, 0, 0), Clack(3600, 0, -8, 40) }, -11.0, false) },
        { 6, 32, "win", fanfare({ C5, E5, G5, C6 }, 0.08, { C5, E5, G5, C6 }, 0.40) },
        { 6, 33, "other_self_drawn", Fx({ Note(E5, 0, 0), Note(B5, 0.13, 0) }, -7.0, true) },
        { 6, 34, "drawn_hand", Fx({ Note(A5, 0, 0), Note(E5, 0.2, 0, 12, 1.6) }, -7.0, true) },
        { 6, 35, "self_drawn", fanfare({ G4, C5, E5, G5, C6, E6, G6 }, 0.07, { C5, E5, G5, C6, E6 }, 0.60) },
        { 6, 36, "other_won", Fx({ Note(D5, 0, 0), Note(A5, 0.13, 0) }, -7.0, true) },
        { 6, 37, "start",
            Fx({ Note(E5, 0, 0, 14), Note(G5, 0.09, 0, 14), Note(C6, 0.18, 0, 14), Note(E6, 0.27, 0, 14) }, -5.0,
                true) },
        { 6, 38, "auto_on", Fx({ Tone("520/1040", 0.16, 0, 0), Note(E6, 0.12, -4, 10, 0.8) }, -8.0, true) },
        { 6, 39, "auto_off", Fx({ Tone("1040/520", 0.16, 0, 0), Note(E5, 0.12, -4, 10, 0.8) }, -8.0, true) },
        // Losing to one's own discard: a slow chromatic fall.
        { 6, 40, "dealt_in",
            Fx({ Note(B4, 0, 0, 18), Note(Bb4, 0.24, 0, 18), Note(A4, 0.48, 0, 18), Note(Ab4, 0.72, 0, 20, 1.6) }, -6.0,
                true) },
    };
}

std::string Section(int kind, int id)
{
    char text[32];
    if (kind == 2)
        std::snprintf(text, sizeof(text), "02-%03X", id & 0xFF0);
    else
        std::snprintf(text, sizeof(text), "%02d-%03d", kind, id);
    return text;
}

struct VoiceSet {
    int nNumber;
    const char* pszName;
    VoiceStyle tiles; // tile names and the first take of every call
    VoiceStyle second; // the second take: a little higher and quicker
    VoiceStyle phrases;
    bool bEffects; // the effects live in set 0; other sets fall back to it
};

const VoiceSet s_aSets[] = {
    { 0, "标准男声", { "cmn-latn-pinyin", 150, 50 }, { "cmn-latn-pinyin", 165, 60 }, { "cmn-latn-pinyin", 160, 50 },
        true },
    { 1, "温柔女声", { "cmn-latn-pinyin+f5", 150, 50 }, { "cmn-latn-pinyin+f5", 165, 58 },
        { "cmn-latn-pinyin+f5", 160, 50 }, false },
};

std::string ToGbk(const std::string& utf8)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string();
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return std::string();
    out.resize(out.size() - outLeft);
    return out;
}

bool WriteIni(const fs::path& path, const VoiceSet& set, const std::vector<Entry>& entries)
{
    std::string text = "[config]\r\nname=" + std::string(set.pszName) + "\r\n";
    for (const Entry& e : entries) {
        text += "\r\n[" + e.strSection + "]\r\n";
        if (!e.strText.empty())
            text += "Text=" + e.strText + "\r\nType=" + std::to_string(e.nType) + "\r\n";
        std::string list;
        for (const std::string& f : e.vFiles)
            list += (list.empty() ? "" : ",") + f;
        for (const char* key : s_aszVoiceKeys) {
            text += std::string(key) + "=" + list + "\r\n";
            if (!e.bVoice)
                break;
        }
    }
    const std::string gbk = ToGbk(text);
    if (gbk.empty()) {
        std::fprintf(stderr, "SoundGen: %s does not convert to GBK\n", path.c_str());
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(gbk.data(), static_cast<std::streamsize>(gbk.size()));
    return static_cast<bool>(out);
}

bool WriteSet(const fs::path& soundDir, const VoiceSet& set)
{
    char folderName[16];
    std::snprintf(folderName, sizeof(folderName), "sound%02d", set.nNumber);
    const fs::path folder = soundDir / folderName;
    fs::create_directories(folder);
    std::vector<Entry> entries;

    for (int type = 0; type <= 6; ++type) {
        const int ranks = type <= 2 ? 9 : (type == 4 ? 3 : 4);
        for (int rank = 0; rank < ranks; ++rank) {
            const std::string text
                = type <= 2 ? std::string(s_aszDigits[rank]) + s_aszSuits[type] : s_aszHonours[type - 3][rank];
            const int code = type << 8 | rank << 4;
            char name[32];
            std::snprintf(name, sizeof(name), "tile_%03x.wav", code);
            if (!Speak(text, set.tiles, folder / name))
                return false;
            entries.push_back({ Section(2, code), { name }, true, "", 0 });
        }
    }
    for (const Call& call : s_aCalls) {
        const std::string stem = (call.nKind == 4 ? "call_" : "cry_") + std::to_string(call.nId);
        const std::string first = stem + "a.wav", second = stem + "b.wav";
        if (!Speak(call.pszText, set.tiles, folder / first) || !Speak(call.pszText, set.second, folder / second))
            return false;
        entries.push_back({ Section(call.nKind, call.nId), { first, second }, true, "", 0 });
    }
    for (size_t i = 0; i < sizeof(s_aPhrases) / sizeof(s_aPhrases[0]); ++i) {
        const int id = 10001 + static_cast<int>(i);
        const std::string name = "phrase_" + std::to_string(id) + ".wav";
        if (!Speak(s_aPhrases[i].pszText, set.phrases, folder / name))
            return false;
        entries.push_back({ "01-" + std::to_string(id), { name }, true, s_aPhrases[i].pszText, s_aPhrases[i].nType });
    }
    if (set.bEffects) {
        for (const NamedEffect& fx : Effects()) {
            const std::string name = std::string(fx.pszName) + ".wav";
            if (!Synthesise(fx.effect, folder / name))
                return false;
            entries.push_back({ Section(fx.nKind, fx.nId), { name }, false, "", 0 });
        }
    }
    return WriteIni(soundDir / (std::string(folderName) + ".ini"), set, entries);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: SoundGen <espeak-ng> <sox> <folder>\n");
        return 2;
    }
    g_strEspeak = argv[1];
    g_strSox = argv[2];
    const fs::path soundDir = fs::path(argv[3]) / "sound";
    g_work = soundDir / ".work";
    std::error_code ec;
    fs::remove_all(g_work, ec);
    fs::create_directories(g_work);
    for (const VoiceSet& set : s_aSets) {
        if (!WriteSet(soundDir, set)) {
            fs::remove_all(g_work, ec);
            return 1;
        }
    }
    fs::remove_all(g_work, ec);
    return 0;
}
