#pragma once
// The SysEx Librarian's editor page (IPropertyPage): hosts a CLibrarianPanel inside the
// host's editor window.
//
// Every method runs on the host's GUI thread. The page keeps the component given with
// SetObjects (one reference) and, while active, one panel inside the host's window.

#include <kav/KAVComObject.h>

#include <QPointer>

class CompSysExLibrarian;
class CLibrarianPanel;

class CompSXLPropertyPage : public TKAVComObject<CompSXLPropertyPage, IPropertyPage> {
public:
    static constexpr char kClassName[] = "CompSXLPropertyPage";
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 420;

    explicit CompSXLPropertyPage(const CFUUIDBytes& pageID);
    ~CompSXLPropertyPage() override;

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
    CompSysExLibrarian* m_librarian = nullptr; // counted
    QPointer<CLibrarianPanel> m_panel;
};
