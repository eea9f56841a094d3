#pragma once
// The MIDI Monitor's editor page (IPropertyPage). Every method runs on the host's GUI thread.
// The page keeps the monitor given with SetObjects (one reference) and, while active, one Qt
// widget (MonitorView) inside the host's window.

#include <kav/KAVComObject.h>

#include <QPointer>

class CompMIDIMonitor;
class QWidget;

class CompMonitorPropertyPage : public TKAVComObject<CompMonitorPropertyPage, IPropertyPage> {
public:
    static constexpr char kClassName[] = "CompMonitorPropertyPage";
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 480;

    explicit CompMonitorPropertyPage(const CFUUIDBytes& pageID);
    ~CompMonitorPropertyPage() override;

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
    CompMIDIMonitor* m_monitor = nullptr; // counted
    QPointer<QWidget> m_view;
};
