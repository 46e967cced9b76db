// The document lifecycle, units, settings, bands and the drawing area,
// variables and output files of TgtCustomDocumentEngine.

#include "engine/document_engine.h"

#include <unistd.h>

#include <ctime>

#include "engine/bidi.h"
#include "engine/detail/engine_internals.h"
#include "engine/dialogs.h"
#include "engine/errors.h"
#include "engine/metafile_processor.h"
#include "engine/page_range.h"
#include "platform/codepage.h"
#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/font_system.h"
#include "platform/gdi/log_font.h"
#include "platform/screen.h"
#include "platform/shell.h"

namespace lumetra::engine {

// ---------------------------------------------------------------------------
// Construction and units

TgtCustomDocumentEngine::TgtCustomDocumentEngine(std::unique_ptr<TgtPreferences> preferences)
    : preferences_(preferences ? std::move(preferences) : std::make_unique<TgtPreferences>()),
      ppi_(platform::ScreenPixelsPerInch()),
      inputXRes_(ppi_),
      inputYRes_(ppi_),
      page_(ppi_),
      imageSettings_(ppi_) {
    // The check asks the virtual SupportsImageFormat; on refusal it shows that call's message in
    // the error box and returns false.
    imageSettings_.SetFormatCheck([this](TgtOutputImageFormat format) {
        std::string message;
        if (SupportsImageFormat(format, message)) return true;
        ShowErrorBox(message);
        return false;
    });
    // Setting the unit also computes factor_ and hands it to the settings objects, so every engine
    // starts in inches.
    SetMeasurementUnit(TgtUnitType::muInches);
}

// Defaulted here, where EngineState, Paragraph and Table from engine_internals.h are complete, so
// the unique_ptr members can delete them.
TgtCustomDocumentEngine::~TgtCustomDocumentEngine() = default;

void TgtCustomDocumentEngine::SetMeasurementUnit(TgtUnitType unit) {
    unit_ = unit;
    // factor_ is shared with page_, textFormatting_ and tableSettings_; ApplyState repeats these
    // three calls after replacing them.
    factor_ = engine::UnitFactor(unit, ppi_);
    page_.SetUnitFactor(factor_);
    textFormatting_.SetUnitFactor(factor_);
    tableSettings_.SetUnitFactor(factor_);
}

void TgtCustomDocumentEngine::SetInputXRes(int res) {
    // Zero or negative resolutions are ignored, keeping the previous value (initially the screen's
    // ppi).
    if (res > 0) inputXRes_ = res;
}

void TgtCustomDocumentEngine::SetInputYRes(int res) {
    if (res > 0) inputYRes_ = res;
}

double TgtCustomDocumentEngine::ToPixelsX(double v) const {
    // A factor other than 1 scales directly; with exactly 1 the value scales by ppi_/inputXRes_,
    // so 600 with ppi_ 96 and inputXRes_ 300 becomes 192.
    if (factor_ != 1) return factor_ * v;
    return v * ppi_ / inputXRes_;
}

double TgtCustomDocumentEngine::ToPixelsY(double v) const {
    if (factor_ != 1) return factor_ * v;
    return v * ppi_ / inputYRes_;
}

double TgtCustomDocumentEngine::FromPixelsX(double px) const {
    // The inverse of ToPixelsX, choosing its branch by the same test: 192 px with ppi_ 96 and
    // inputXRes_ 300 gives back 600.
    if (factor_ != 1) return px / factor_;
    return px * inputXRes_ / ppi_;
}

double TgtCustomDocumentEngine::FromPixelsY(double px) const {
    if (factor_ != 1) return px / factor_;
    return px * inputYRes_ / ppi_;
}

// ---------------------------------------------------------------------------
// File names

void TgtCustomDocumentEngine::SetFileName(const std::string& path) {
    // Ignored while a document is in progress, so output names stay fixed during a document; it
    // also forgets any exact path.
    if (inProgress_) return;
    exactOutputPath_.clear();
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // Only a dot after the last slash, and not the name's first character, starts an extension:
    // "dir/x.pdf" becomes "dir/x", while "a.b/c" and "dir/.rc" stay whole.
    if (dot != std::string::npos && dot > nameStart) {
        fileName_ = path.substr(0, dot);
    } else {
        fileName_ = path;
    }
}

void TgtCustomDocumentEngine::SetExactOutputPath(const std::string& path) {
    if (inProgress_) return;
    // SetFileName clears exactOutputPath_, so the exact path must be stored after it; fileName_
    // still gets the stem for numbered pages.
    SetFileName(path);
    exactOutputPath_ = path;
}

std::string TgtCustomDocumentEngine::OutputFilePath(int pageNumber) const {
    // Page 0 means the whole document and takes the exact path if one is set. Otherwise the result
    // is stem, page number if positive, then extension: stem "out", extension "png", page 3 gives
    // "out3.png".
    if (pageNumber == 0 && !exactOutputPath_.empty()) return exactOutputPath_;
    std::string path = fileName_;
    if (pageNumber > 0) path += std::to_string(pageNumber);
    if (!fileExtension_.empty()) path += "." + fileExtension_;
    return path;
}

// ---------------------------------------------------------------------------
// The document lifecycle

template <class F>
void TgtCustomDocumentEngine::Guarded(F&& work) {
    try {
        work();
    } catch (...) {
        // Any exception aborts a document in progress, removing its files, before it propagates to
        // the caller.
        if (inProgress_) AbortDocument();
        throw;
    }
}

void TgtCustomDocumentEngine::BeginDoc() {
    // A second BeginDoc during a document does nothing.
    if (inProgress_) return;
    lastOutputFiles_.clear();
    if (OnBeforeBeginDoc) OnBeforeBeginDoc(*this);

    TModalResult result = TModalResult::mrOk;
    // The dialog shows only when preferences ask for it; an assigned SetupDialog takes precedence
    // over the one registered for the engine's class.
    if (preferences_->ShowSetupDialog) {
        if (SetupDialog != nullptr) {
            TgtBaseDlg& dialog = *SetupDialog;
            dialog.SetEngine(this);
            try {
                result = dialog.ShowModal();
            } catch (...) {
                // The dialog is detached on both the exception and the normal path, so it never
                // keeps a pointer to this engine.
                dialog.SetEngine(nullptr);
                throw;
            }
            dialog.SetEngine(nullptr);
        } else {
            result = ExecuteDefaultSetupDialog();
        }
    }
    // Cancel leaves the engine idle with status Cancelled; none of the document state below is
    // reset.
    if (result == TModalResult::mrCancel) {
        status_ = TgtEngineStatus::Cancelled;
        return;
    }

    inProgress_ = true;
    pages_.clear();
    // Each of bands_ gets a fresh empty item; the page band is not among them, since BandItem maps
    // Page to the current page item.
    for (auto& band : bands_) band = std::make_unique<TgtBandItem>();
    images_.clear();
    states_.clear();
    // A fresh file list per document; CreateOutputFile hands this same shared list to each output
    // file.
    produced_ = std::make_shared<ProducedFiles>();
    // documentState_ holds the settings from the start for ReleaseDocument to restore;
    // SaveEngineState also puts a copy at index 0 of the just-cleared state stack.
    documentState_ = std::make_unique<EngineState>(CaptureState());
    SaveEngineState();
    currentPage_ = 0;
    pageCount_ = 0;
    paragraph_.reset();
    table_.reset();

    // The first page opens before the BeginDocument hook runs; a throw from either aborts the
    // document.
    Guarded([this] {
        NewPage();
        BeginDocument();
    });
    status_ = TgtEngineStatus::Begun;
    if (OnAfterBeginDoc) OnAfterBeginDoc(*this);
}

void TgtCustomDocumentEngine::NewPage() {
    if (!inProgress_) return;
    Guarded([this] {
        // For any page after the first, the open flow is suspended and the old recording is
        // finished and processed into the old page. That page is rendered at once only with
        // per-page processing; otherwise it waits for EndDoc.
        const bool hadPage = currentPage_ > 0;
        if (hadPage) {
            SuspendFlow();
            FinishPageRecording();
            if (preferences_->ProcessAfterEachPage) RenderPage();
        }
        // currentPage_ is set to the new count, so a new page is always appended after the last
        // one, even after SetActivePage moved back.
        ++pageCount_;
        currentPage_ = pageCount_;
        pages_.push_back(std::make_unique<TgtPageItem>(this, page_));
        StartPageRecording();
        // Each new page starts in the page band, which also recomputes the drawing area from the
        // new page's settings.
        SetBand(TgtBand::Page);
        // Flow resumes only when it was suspended above.
        if (hadPage) ResumeFlow();
    });
}

void TgtCustomDocumentEngine::EndDoc() {
    if (!inProgress_) return;
    Guarded([this] {
        // An open paragraph or table ends with the document.
        if (paragraph_) EndPara();
        if (table_) EndTable();
        // The last recording is processed first. With per-page processing the earlier pages are
        // already rendered, so only the current one remains; otherwise every page is rendered in
        // order, with currentPage_ set for each.
        FinishPageRecording();
        if (preferences_->ProcessAfterEachPage) {
            RenderPage();
        } else {
            for (int page = 1; page <= pageCount_; ++page) {
                currentPage_ = page;
                RenderPage();
            }
        }
        if (OnBeforeEndDoc) OnBeforeEndDoc(*this);
        // current_ is cleared with the pages because in the page band it points at a page item.
        pages_.clear();
        current_ = nullptr;
        EndDocument();
    });

    // The document is complete from here on: what follows must not delete it.
    lastOutputFiles_.clear();
    // Only committed entries count as the document's output; open or discarded ones are left out.
    if (produced_) {
        for (const ProducedFiles::Entry& e : produced_->entries) {
            if (e.state == ProducedFiles::State::Committed) lastOutputFiles_.push_back(e.path);
        }
    }
    // A throwing after-end handler cannot abort the finished files: the engine is released and
    // marked Ended before the exception propagates.
    try {
        if (OnAfterEndDoc) OnAfterEndDoc(*this);
    } catch (...) {
        ReleaseDocument();
        status_ = TgtEngineStatus::Ended;
        throw;
    }
    // Only the first produced file is opened, and only if it was committed.
    if (preferences_->OpenAfterCreate && produced_ && !produced_->entries.empty()) {
        const ProducedFiles::Entry& first = produced_->entries.front();
        if (first.state == ProducedFiles::State::Committed) platform::ShellOpen(first.path);
    }
    ReleaseDocument();
    status_ = TgtEngineStatus::Ended;
}

void TgtCustomDocumentEngine::AbortDocument() {
    if (produced_) {
        for (ProducedFiles::Entry& e : produced_->entries) {
            // A device or FIFO written into is never removed.
            if (e.state == ProducedFiles::State::Committed && !e.inPlace) {
                ::unlink(e.targetPath.c_str());
            } else if (e.state == ProducedFiles::State::Open && !e.tempPath.empty()) {
                ::unlink(e.tempPath.c_str());
            }
            // Every entry ends Discarded. Committed entries lose their target file unless they
            // were written in place, and open entries lose their temporary file if they have one.
            // The status is left for the caller to set.
            e.state = ProducedFiles::State::Discarded;
        }
    }
    // Restores the settings captured at BeginDoc and returns every document-bound member to its
    // idle value.
    ReleaseDocument();
}

void TgtCustomDocumentEngine::ReleaseDocument() {
    if (documentState_) ApplyState(*documentState_);
    documentState_.reset();
    pageCanvas_.reset();
    for (auto& band : bands_) band.reset();
    images_.clear();
    produced_.reset();
    states_.clear();
    pages_.clear();
    paragraph_.reset();
    table_.reset();
    current_ = nullptr;
    band_ = TgtBand::Page;
    currentPage_ = 0;
    pageCount_ = 0;
    rotation_ = 0;
    justification_ = 0;
    inProgress_ = false;
}

TgtPageItem* TgtCustomDocumentEngine::PageItem(int number) const {
    // Page numbers are 1-based; anything outside 1..pages_.size() gives nullptr.
    if (number < 1 || number > static_cast<int>(pages_.size())) return nullptr;
    return pages_[static_cast<std::size_t>(number - 1)].get();
}

gdi::Canvas* TgtCustomDocumentEngine::PageCanvas() const {
    return pageCanvas_.get();
}

std::vector<std::string> TgtCustomDocumentEngine::OutputFiles() const {
    std::vector<std::string> out;
    if (produced_) {
        for (const auto& e : produced_->entries) out.push_back(e.path);
    }
    return out;
}

void TgtCustomDocumentEngine::StartPageRecording() {
    const TgtPageSettings& settings = AreaSettings();
    // The frame is the current area settings' size, rounded to whole pixels; in NewPage the new
    // page item already exists, so these are its settings.
    const gdi::Rect frame{0, 0, RoundToInt(settings.WidthPx()), RoundToInt(settings.HeightPx())};
    pageCanvas_ = std::make_unique<gdi::EmfRecorder>(frame);
}

void TgtCustomDocumentEngine::FinishPageRecording() {
    if (!pageCanvas_) return;
    const std::vector<std::uint8_t> emf = pageCanvas_->Finish();
    pageCanvas_.reset();
    // The recording is processed at offset 0,0 because ProcessMetafile itself adds the drawing
    // area's top-left corner.
    ProcessMetafile(emf, 0, 0);
}

void TgtCustomDocumentEngine::SetActivePage(int pageNo) {
    // Works only when pages are kept until EndDoc; an out-of-range number reports
    // EInvalidPageNumber and leaves the current page unchanged.
    if (!inProgress_ || preferences_->ProcessAfterEachPage) return;
    if (pageNo < 1 || pageNo > pageCount_ || !PageItem(pageNo)) {
        ReportError(EInvalidPageNumber());
        return;
    }
    // The old page's drawing is processed into its own items before the switch; revisiting a page
    // starts a fresh recording whose items are added to that page's.
    Guarded([&] {
        SuspendFlow();
        FinishPageRecording();
        currentPage_ = pageNo;
        SetBand(TgtBand::Page);
        StartPageRecording();
        ResumeFlow();
    });
}

// ---------------------------------------------------------------------------
// Bands and the drawing area

TgtBandItem* TgtCustomDocumentEngine::BandItem(TgtBand band) const {
    // An idle engine has no band items; Page resolves to the current page item, and the other
    // bands index bands_ by their value minus one.
    if (!inProgress_) return nullptr;
    if (band == TgtBand::Page) return CurrentPageItem();
    return bands_[static_cast<int>(band) - 1].get();
}

void TgtCustomDocumentEngine::SetBand(TgtBand band) {
    band_ = band;
    // current_ decides where QueueItem puts items; the area is recomputed because it depends on
    // the band.
    current_ = BandItem(band);
    UpdateDrawingArea();
}

void TgtCustomDocumentEngine::EndBand() {
    if (inProgress_) SetBand(TgtBand::Page);
}

void TgtCustomDocumentEngine::BeginHeader() {
    if (inProgress_) SetBand(TgtBand::Header);
}
void TgtCustomDocumentEngine::EndHeader() {
    EndBand();
}
void TgtCustomDocumentEngine::BeginFooter() {
    if (inProgress_) SetBand(TgtBand::Footer);
}
void TgtCustomDocumentEngine::EndFooter() {
    EndBand();
}
void TgtCustomDocumentEngine::BeginWatermark() {
    if (inProgress_) SetBand(TgtBand::Watermark);
}
void TgtCustomDocumentEngine::EndWatermark() {
    EndBand();
}
void TgtCustomDocumentEngine::BeginStamp() {
    if (inProgress_) SetBand(TgtBand::Stamp);
}
void TgtCustomDocumentEngine::EndStamp() {
    EndBand();
}

void TgtCustomDocumentEngine::SetReferencePoint(TgtReferencePoint point) {
    referencePoint_ = point;
    UpdateDrawingArea();
}

const TgtPageSettings& TgtCustomDocumentEngine::AreaSettings() const {
    const TgtPageItem* page = CurrentPageItem();
    // With no current page item (idle, or before the first page) the engine's own page settings
    // stand in.
    return page ? page->Settings : page_;
}

void TgtCustomDocumentEngine::UpdateDrawingArea() {
    const TgtPageSettings& s = AreaSettings();
    const double w = s.WidthPx(), h = s.HeightPx();
    const double right = w - s.RightMarginPx();
    const double bottom = h - s.BottomMarginPx();
    // rpPage starts at the page corner and rpMargin at the margins; both stop at the right and
    // bottom margins, and only rpBand narrows the vertical span to the band.
    switch (referencePoint_) {
        case TgtReferencePoint::rpPage:
            area_ = {0, 0, right, bottom};
            return;
        case TgtReferencePoint::rpMargin:
            area_ = {s.LeftMarginPx(), s.TopMarginPx(), right, bottom};
            return;
        case TgtReferencePoint::rpBand:
            break;
    }
    area_.Left = s.LeftMarginPx();
    area_.Right = right;
    switch (band_) {
        case TgtBand::Page:
            // With height 1100, top margin 50, header 40, footer 30 and bottom margin 50, the page
            // band runs from 90 to 1020.
            area_.Top = s.TopMarginPx() + s.HeaderHeightPx();
            area_.Bottom = h - s.FooterHeightPx() - s.BottomMarginPx();
            break;
        case TgtBand::Header:
            area_.Top = s.TopMarginPx();
            area_.Bottom = s.TopMarginPx() + s.HeaderHeightPx();
            break;
        case TgtBand::Footer:
            area_.Top = h - s.FooterHeightPx() - s.BottomMarginPx();
            area_.Bottom = area_.Top + s.FooterHeightPx();
            break;
        case TgtBand::Watermark:
        // Watermark and stamp span everything between the top and bottom margins, header and
        // footer included.
        case TgtBand::Stamp:
            area_.Top = s.TopMarginPx();
            area_.Bottom = bottom;
            break;
    }
}

bool TgtCustomDocumentEngine::IsInDrawingArea(double x, double y) const {
    // Left and top edges lie inside the area; right and bottom edges lie outside.
    return area_.Left <= x && x < area_.Right && area_.Top <= y && y < area_.Bottom;
}

// ---------------------------------------------------------------------------
// Engine states

int TgtCustomDocumentEngine::SaveEngineState() {
    // The returned index stays valid until ClearEngineStates or the document ends, because
    // restoring a state does not pop it.
    states_.push_back(std::make_unique<EngineState>(CaptureState()));
    return static_cast<int>(states_.size()) - 1;
}

void TgtCustomDocumentEngine::RestoreEngineState(int index) {
    // -1 means the most recent state; with none saved it stays -1 and fails the check below.
    if (index == -1) index = static_cast<int>(states_.size()) - 1;
    if (index < 0 || index >= static_cast<int>(states_.size())) {
        ReportError(EInvalidEngineState());
        return;
    }
    ApplyState(*states_[static_cast<std::size_t>(index)]);
}

TgtCustomDocumentEngine::EngineState TgtCustomDocumentEngine::CaptureState() const {
    // The fields are listed in EngineState's declaration order, as aggregate initialisation
    // requires.
    return EngineState{font_,           pen_,           brush_, imageSettings_,
                       textFormatting_, tableSettings_, page_,  textEffects_};
}

void TgtCustomDocumentEngine::ApplyState(const EngineState& state) {
    font_ = state.font;
    pen_ = state.pen;
    brush_ = state.brush;
    imageSettings_ = state.imageSettings;
    textFormatting_ = state.textFormatting;
    tableSettings_ = state.tableSettings;
    page_ = state.page;
    textEffects_ = state.textEffects;
    // Lengths are held in pixels; the unit is the engine's current one.
    page_.SetUnitFactor(factor_);
    textFormatting_.SetUnitFactor(factor_);
    tableSettings_.SetUnitFactor(factor_);
}

void TgtCustomDocumentEngine::ClearEngineStates() {
    states_.clear();
}

// ---------------------------------------------------------------------------
// Variables and text

namespace {

std::u16string FormatTime(const std::string& format, const std::tm& tm) {
    // An empty format gives empty text; output too long for the 256-byte buffer makes strftime
    // return 0, which also gives empty text.
    if (format.empty()) return {};
    char buffer[256];
    // The format is the caller's date template by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const std::size_t n = std::strftime(buffer, sizeof buffer, format.c_str(), &tm);
#pragma GCC diagnostic pop
    return platform::Utf8ToUtf16(std::string_view(buffer, n));
}

void ReplaceAll(std::u16string& text, std::u16string_view token, const std::u16string& value) {
    for (std::size_t at = text.find(token); at != std::u16string::npos;
         at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
}

}  // namespace

std::u16string TgtCustomDocumentEngine::ReplacePageVariables(std::u16string_view text) {
    std::u16string out(text);
    // On page 2 of 5, "Page <%Pg#%> of <%PgCnt%>" becomes "Page 2 of 5".
    ReplaceAll(out, u"<%Pg#%>", platform::Utf8ToUtf16(std::to_string(currentPage_)));
    ReplaceAll(out, u"<%PgCnt%>", platform::Utf8ToUtf16(std::to_string(pageCount_)));
    return out;
}

std::u16string TgtCustomDocumentEngine::ExpandVariables(std::u16string_view text,
                                                        bool withPageNumbers) {
    // Without CalculateVariables the text passes through untouched, page tokens included.
    if (!preferences_->CalculateVariables || text.empty()) return std::u16string(text);
    // Without withPageNumbers the page tokens stay in the text; the callback loop below skips them
    // too, so ReplacePageVariables can fill them later.
    std::u16string out = withPageNumbers ? ReplacePageVariables(text) : std::u16string(text);

    // One calendar reading serves all four date and time tokens, so they agree with each other.
    const std::tm tm = Clock.Calendar();
    ReplaceAll(out, u"<%ShortDate%>", FormatTime(DateFormats.ShortDate, tm));
    ReplaceAll(out, u"<%ShortTime%>", FormatTime(DateFormats.ShortTime, tm));
    ReplaceAll(out, u"<%LongDate%>", FormatTime(DateFormats.LongDate, tm));
    ReplaceAll(out, u"<%LongTime%>", FormatTime(DateFormats.LongTime, tm));
    ReplaceAll(out, u"<%Author%>", docInfo_.Author);
    ReplaceAll(out, u"<%Creator%>", docInfo_.Creator);
    ReplaceAll(out, u"<%Subject%>", docInfo_.Subject);
    ReplaceAll(out, u"<%Title%>", docInfo_.Title);

    if (!OnCalcVariables) return out;
    // Each remaining "<%name%>" once, left to right; a replacement is not
    // scanned again.
    std::size_t at = out.find(u"<%");
    while (at != std::u16string::npos) {
        const std::size_t close = out.find(u"%>", at + 2);
        if (close == std::u16string::npos) break;
        const std::size_t nested = out.find(u"<%", at + 2);
        // In "<%a<%b%>" the scan moves on to the inner "<%", so only "b" is taken as a name.
        if (nested != std::u16string::npos && nested < close) {
            at = nested;
            continue;
        }
        const std::u16string name = out.substr(at + 2, close - at - 2);
        // Empty names and the two page tokens are skipped and left in the text.
        if (name.empty() || name == u"Pg#" || name == u"PgCnt") {
            at = out.find(u"<%", close + 2);
            continue;
        }
        // The callback receives the whole token as the default value, so leaving value unchanged
        // keeps the token in the text.
        std::u16string value = out.substr(at, close + 2 - at);
        OnCalcVariables(*this, name, value);
        out.replace(at, close + 2 - at, value);
        // Scanning resumes after the replacement, so the callback's output is never scanned again.
        at = out.find(u"<%", at + value.size());
    }
    return out;
}

std::u16string TgtCustomDocumentEngine::ReorderRightToLeft(std::u16string_view text) {
    return engine::ReorderRightToLeft(text);
}

gdi::Size TgtCustomDocumentEngine::TextExtent(std::u16string_view text, const TFont& font) const {
    // The font is realised at the engine's ppi_, so the extent is in engine pixels.
    const auto f = gdi::FontSystem::Instance().CreateFont(gdi::LogFontFromDesc(font, ppi_));
    return f->GetTextExtent(text);
}

// ---------------------------------------------------------------------------
// Writer services

std::unique_ptr<TgtOutputFile> TgtCustomDocumentEngine::CreateOutputFile(const std::string& path) {
    try {
        // The output file gets the shared produced_ list that EndDoc and AbortDocument walk.
        return std::make_unique<TgtOutputFile>(path, produced_);
    } catch (const EFileCreateError&) {
        // A file that cannot be created marks the engine FileError and aborts the document before
        // the exception propagates.
        status_ = TgtEngineStatus::FileError;
        AbortDocument();
        throw;
    }
}

void TgtCustomDocumentEngine::AddOutputFile(const std::string& path) {
    // Ignored while idle, when produced_ is null; otherwise the file is added as already
    // committed, so EndDoc reports it as output.
    if (!produced_) return;
    produced_->entries.push_back({path, path, {}, false, ProducedFiles::State::Committed});
}

const TGraphic* TgtCustomDocumentEngine::Image(int index) const {
    // A slot from ReserveImage reads as nullptr until SetImage fills it.
    if (index < 0 || index >= static_cast<int>(images_.size())) return nullptr;
    const auto& slot = images_[static_cast<std::size_t>(index)];
    return slot ? &*slot : nullptr;
}

bool TgtCustomDocumentEngine::SupportsImageFormat(TgtOutputImageFormat /*format*/,
                                                  std::string& /*message*/) {
    // Accepts every format here; when this returns false, the constructor's format check shows
    // message in the error box.
    return true;
}

TModalResult TgtCustomDocumentEngine::ExecuteDefaultSetupDialog() {
    const std::string dialogClass = SetupDialogClass();
    // A missing class name or an unregistered class counts as OK, so the document begins without a
    // dialog.
    if (dialogClass.empty()) return TModalResult::mrOk;
    std::unique_ptr<TgtBaseDlg> dialog = CreateSetupDialog(dialogClass);
    if (!dialog) return TModalResult::mrOk;
    dialog->SetEngine(this);
    return dialog->ShowModal();
}

// ---------------------------------------------------------------------------
// The item queue

void TgtCustomDocumentEngine::ProcessMetafile(std::span<const std::uint8_t> emf, double x,
                                              double y) {
    if (!inProgress_) return;
    std::vector<std::uint8_t> redrawn;
    // When the input resolution differs from the screen and the engine lacks the capability, the
    // metafile is replayed into a new frame. With factor_ 1, an 816-px page, ppi_ 96 and
    // inputXRes_ 192, that frame is 408 wide; any other factor leaves the page size unchanged.
    if ((inputXRes_ != ppi_ || inputYRes_ != ppi_) &&
        !capabilities_.Has(TgtCapability::MetafileAtInputResolution)) {
        const TgtPageSettings& s = AreaSettings();
        const gdi::Rect dest{0, 0, RoundToInt(ToPixelsX(s.WidthPx() / factor_)),
                             RoundToInt(ToPixelsY(s.HeightPx() / factor_))};
        const gdi::EmfReader reader(emf);
        gdi::EmfRecorder recorder(dest);
        gdi::EmfPlayer(reader).Play(recorder, dest);
        redrawn = recorder.Finish();
        // redrawn keeps the replayed bytes alive while emf refers to them.
        emf = redrawn;
    }
    TgtMetafileProcessor processor(*this);
    processor.SetEngineCall(true);
    // The recording's origin is moved to the drawing area's top-left corner.
    processor.Process(emf, x + area_.Left, y + area_.Top);
}

TgtItemList* TgtCustomDocumentEngine::CurrentItems() {
    return current_ ? &current_->Items : nullptr;
}

TgtTextItemList* TgtCustomDocumentEngine::CurrentTextItems() {
    return current_ ? &current_->TextItems : nullptr;
}

void TgtCustomDocumentEngine::QueueItem(std::unique_ptr<TgtDocumentItem> item) {
    // Items are dropped when no band item is current, as while idle.
    if (!current_ || !item) return;
    if (sheetMode_) {
        // In sheet mode, text items other than text boxes go to the text list: release gives up
        // the unique_ptr's hold before the raw pointer is stored there.
        auto* text = dynamic_cast<TgtTextItem*>(item.get());
        if (text && !dynamic_cast<TgtTextBoxItem*>(text)) {
            item.release();
            current_->TextItems.emplace_back(text);
            return;
        }
    }
    current_->Items.push_back(std::move(item));
}

int TgtCustomDocumentEngine::ReserveImage() {
    // Returns -1 while idle; otherwise the index of a new empty slot for SetImage.
    if (!inProgress_) return -1;
    images_.emplace_back();
    return static_cast<int>(images_.size()) - 1;
}

void TgtCustomDocumentEngine::SetImage(int index, TGraphic graphic) {
    // An index outside the reserved slots is ignored.
    if (index < 0 || index >= static_cast<int>(images_.size())) return;
    images_[static_cast<std::size_t>(index)] = std::move(graphic);
}

bool TgtCustomDocumentEngine::TextEnabled() const {
    // Each kind needs both the engine's capability and the caller's ItemsToRender choice.
    return capabilities_.Has(TgtCapability::Text) &&
           ItemsToRender.Has(TgtItemsToRenderKind::irText);
}

bool TgtCustomDocumentEngine::ImagesEnabled() const {
    return capabilities_.Has(TgtCapability::Images) &&
           ItemsToRender.Has(TgtItemsToRenderKind::irImage);
}

bool TgtCustomDocumentEngine::ShapesEnabled() const {
    return capabilities_.Has(TgtCapability::Shapes) &&
           ItemsToRender.Has(TgtItemsToRenderKind::irShape);
}

}  // namespace lumetra::engine
