#pragma once
// The Generic Synth Editor's editor page: its controller panel (GenericSynthEditorView).
//
// Every method runs on the host's GUI thread. The page keeps the component given with
// SetObjects (one reference) and, while active, one Qt widget inside the host's window.

#include <kav/KAVComObject.h>

#include <QPointer>

class CompGenericSynth;
class QWidget;

class CompGSEPropertyPage : public TKAVComObject<CompGSEPropertyPage, IPropertyPage> {
public:
    static constexpr char kClassName[] = "CompGSEPropertyPage";
    // The page's preferred size.
    static constexpr int kWidth = 680;
    static constexpr int kHeight = 560;

    explicit CompGSEPropertyPage(const CFUUIDBytes& pageID);
    ~CompGSEPropertyPage() override;

    HRESULT SetPageSite(IPropertyPageSite* site) override;
    HRESULT Activate(void** parentWindow, const tagRECT* rect, bool modal) override;
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(tagPROPPAGEINFO* info) override;
    HRESULT SetObjects(std::uint32_t count, IUnknown** objects) override;
    HRESULT Show(std::uint32_t command) override;
    HRESULT Move(const tagRECT* rect) override;
    HRESULT IsPageDirty() override;
    HRESULT Apply() override;
    HRESULT Help(const char16_t* helpDir) override;
    HRESULT TranslateAccelerator(void** message) override;

private:
    CompGenericSynth* m_synth = nullptr; // counted
    QPointer<QWidget> m_panel;           // lives inside the host's window while active
};
