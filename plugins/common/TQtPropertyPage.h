#pragma once
// The editor page of a sample component (IPropertyPage) built with Qt: it keeps the component
// given with SetObjects (one counted reference) and, while active, one widget `View` made with
// `new View(component)` inside the host's editor window.
//
// Every method runs on the host's GUI thread. The view reads the component only; it is deleted
// in Deactivate and whenever the component changes, so it never outlives what it shows.

#include <kav/KAVComObject.h>
#include <kav/KAVQtParent.h>

#include <QPointer>
#include <QWidget>

#include <cstdint>

// What GetPageInfo tells: the page's title and description, and its preferred size.
struct TQtPageInfo {
    const char16_t* title;
    const char16_t* description;
    int width;
    int height;
};

template <class Component, class View>
class TQtPropertyPage : public TKAVComObject<TQtPropertyPage<Component, View>, IPropertyPage> {
    using Base = TKAVComObject<TQtPropertyPage<Component, View>, IPropertyPage>;

public:
    static constexpr char kClassName[] = "TQtPropertyPage";

    TQtPropertyPage(const CFUUIDBytes& pageID, const TQtPageInfo& info)
        : Base(nullptr, pageID, true)
        , m_info(info)
    {
    }
    ~TQtPropertyPage() override
    {
        delete m_view.data();
        if (m_component)
            m_component->Release();
    }

    HRESULT SetPageSite(IPropertyPageSite*) override { return S_OK; }

    // One object: our component (asked for by IMPInitialise); anything else is refused.
    HRESULT SetObjects(std::uint32_t count, IUnknown** objects) override
    {
        if (count && !objects)
            return E_POINTER;
        Component* component = nullptr;
        if (count && objects[0]) {
            IMPInitialise* initialise = nullptr;
            if (FAILED(objects[0]->QueryInterface(IID_IMPInitialise, reinterpret_cast<void**>(&initialise)))
                || !initialise)
                return E_NOINTERFACE;
            component = dynamic_cast<Component*>(initialise);
            if (!component) {
                initialise->Release();
                return E_NOINTERFACE; // some other component: not ours to edit
            }
        }
        delete m_view.data();
        if (m_component)
            m_component->Release();
        m_component = component;
        return S_OK;
    }

    // The strings are malloc'ed for the host.
    HRESULT GetPageInfo(tagPROPPAGEINFO* info) override
    {
        if (!info)
            return E_POINTER;
        *info = tagPROPPAGEINFO{};
        info->cb = sizeof(tagPROPPAGEINFO);
        info->title = CreateOLEString(m_info.title);
        info->description = CreateOLEString(m_info.description);
        info->width = m_info.width;
        info->height = m_info.height;
        return S_OK;
    }

    HRESULT Activate(void** parentWindow, const tagRECT* rect, bool) override
    {
        if (!rect)
            return E_POINTER;
        if (m_view || !m_component)
            return E_UNEXPECTED;
        QWidget* view = new View(m_component);
        if (!NS_KAV::attachToQtParent(view, NS_KAV::windowIdFromHandle(parentWindow))) {
            delete view;
            return E_FAIL;
        }
        m_view = view;
        return Move(rect);
    }

    HRESULT Deactivate() override
    {
        if (!m_view)
            return E_UNEXPECTED;
        delete m_view.data();
        return S_OK;
    }

    // 0 hides, anything else shows.
    HRESULT Show(std::uint32_t command) override
    {
        if (!m_view)
            return E_UNEXPECTED;
        m_view->setVisible(command != 0);
        return S_OK;
    }

    HRESULT Move(const tagRECT* rect) override
    {
        if (!rect)
            return E_POINTER;
        if (!m_view)
            return E_UNEXPECTED;
        m_view->setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
        return S_OK;
    }

    HRESULT IsPageDirty() override { return S_FALSE; } // every change is applied at once
    HRESULT Apply() override { return S_OK; }
    HRESULT Help(const char16_t*) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(void**) override { return S_FALSE; }

    QWidget* view() const { return m_view.data(); }

private:
    TQtPageInfo m_info;
    Component* m_component = nullptr; // counted
    QPointer<QWidget> m_view;
};
