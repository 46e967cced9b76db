#pragma once
// The editor's global options as far as colouring needs them: a font, a
// background, the named text styles and the tab stops. One process-wide
// instance (GlobalMemoOptions) is what every parser with UseGlobalOptions
// reads; Changed() tells the registered parsers to resolve again.

#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/font_desc.h"

namespace lumetra::syntax {

struct TTextStyle {
    std::string Name;
    platform::FontDesc Font;                      // Color and Style are what colouring uses
    platform::TColor Color = platform::clWindow;  // background of its own
    bool UseMemoColor = true;                     // true: the options' background instead of Color
};

class IGlobalOptionsListener {
  public:
    virtual void GlobalOptionsChanged() = 0;

  protected:
    virtual ~IGlobalOptionsListener() = default;
};

class TMemoEnvOptions {
  public:
    TMemoEnvOptions();  // the defaults below
    TMemoEnvOptions(const TMemoEnvOptions& other);
    TMemoEnvOptions& operator=(const TMemoEnvOptions& other);  // copies values, keeps listeners

    platform::FontDesc Font;  // "Courier New", 10 pt, black
    platform::TColor BackColor = platform::clWindow;
    std::vector<TTextStyle> TextStyles;  // the default styles of the editor
    std::string TabStops = "9,17";
    int BlockIndent = 2;

    // The first style whose name equals `name` ignoring ASCII case, or null.
    const TTextStyle* FindStyle(const std::string& name) const;
    TTextStyle* FindStyle(const std::string& name);

    void ResetToDefaults();

    void AddListener(IGlobalOptionsListener* l);
    void RemoveListener(IGlobalOptionsListener* l);
    // Broadcast a change to every listener.
    void Changed();

  private:
    std::vector<IGlobalOptionsListener*> listeners_;
};

// The process-wide options every editor with UseGlobalOptions uses.
TMemoEnvOptions& GlobalMemoOptions();

}  // namespace lumetra::syntax
