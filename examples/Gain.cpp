// A stereo gain: the smallest whole effect on the Dav binding. Its one
// parameter runs from off (0) through unity (0.5) to +6 dB (1): the output
// is the input times twice the parameter's value.
#include <cstddef>

#include <davbinding/AudioEffectX.h>
#include <davbinding/PluginEntry.h>

namespace {

// At most room - 1 characters and a NUL; nothing written beyond them.
void copyText(char* destination, const char* text, std::size_t room) {
    std::size_t i = 0;
    for (; i + 1 < room && text[i]; ++i) destination[i] = text[i];
    destination[i] = 0;
}

}  // namespace

class Gain : public AudioEffectX {
public:
    explicit Gain(audioMasterCallback host) : AudioEffectX(host, 1, 1) {
        setNumInputs(2);
        setNumOutputs(2);
        setUniqueID('D' << 24 | 'v' << 16 | 'G' << 8 | 'n');
        canProcessReplacing(true);
        copyText(program_, "Unity", sizeof program_);
    }

    void setParameter(std::int32_t index, float value) override {
        if (index == 0) value_ = value;
    }
    float getParameter(std::int32_t index) override { return index == 0 ? value_ : 0.0f; }

    void processReplacing(float** in, float** out, std::int32_t frames) override {
        const float gain = 2.0f * value_;
        for (int c = 0; c < 2; ++c)
            for (std::int32_t i = 0; i < frames; ++i) out[c][i] = in[c][i] * gain;
    }
    void process(float** in, float** out, std::int32_t frames) override {
        const float gain = 2.0f * value_;
        for (int c = 0; c < 2; ++c)
            for (std::int32_t i = 0; i < frames; ++i) out[c][i] += in[c][i] * gain;
    }

    // Hosts give 9 bytes for a parameter's texts and 24 for a program name.
    void getParameterName(std::int32_t index, char* text) override {
        copyText(text, index == 0 ? "Gain" : "", 9);
    }
    void getParameterLabel(std::int32_t index, char* text) override {
        copyText(text, index == 0 ? "dB" : "", 9);
    }
    void getParameterDisplay(std::int32_t index, char* text) override {
        if (index == 0)
            dB2string(2.0f * value_, text);
        else
            text[0] = 0;
    }
    void setProgramName(char* name) override { copyText(program_, name, sizeof program_); }
    void getProgramName(char* name) override { copyText(name, program_, sizeof program_); }

    bool getEffectName(char* text) override { return copyText(text, "Dav Gain", 32), true; }
    bool getVendorString(char* text) override { return copyText(text, "Dav examples", 64), true; }
    bool getProductString(char* text) override { return copyText(text, "Dav Gain", 64), true; }
    std::int32_t getVendorVersion() override { return 1000; }

private:
    float value_ = 0.5f;
    char program_[24];
};

AudioEffect* createEffectInstance(audioMasterCallback host) { return new Gain(host); }
