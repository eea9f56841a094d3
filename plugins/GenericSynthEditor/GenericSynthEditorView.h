#pragma once
// The Generic Synth Editor's panel widget: the controls in their groups (knobs and sliders),
// the output port, and an editor for the selected control's assignment with learn mode.
//
// GUI thread only. Values the device sends reach the widgets through a timer that compares
// the component's generation (kRefreshMs), never from the pusher thread.

#include "ControlPanel.h"

#include <QList>
#include <QWidget>

class CompGenericSynth;
class QAbstractSlider;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

class GenericSynthEditorView : public QWidget {
public:
    static constexpr int kRefreshMs = 50;

    explicit GenericSynthEditorView(CompGenericSynth* synth, QWidget* parent = nullptr);

    // What the timer does: show the component's panel when it changed.
    void refreshNow();
    int selected() const { return m_selected; }
    void select(int index);

private:
    struct TControlWidgets {
        QPushButton* name = nullptr;
        QAbstractSlider* slider = nullptr;
        QLabel* value = nullptr;
    };

    QWidget* buildGroups(const TControlPanel& panel);
    QWidget* buildAssignment();
    void listPorts();
    void showPanel(const TControlPanel& panel);
    void showAssignment(const TControlPanel& panel);
    void assignmentEdited();

    CompGenericSynth* m_synth;
    QList<TControlWidgets> m_controls;
    QComboBox* m_port = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_kind = nullptr;
    QSpinBox* m_channel = nullptr;
    QSpinBox* m_number = nullptr;
    QSpinBox* m_minimum = nullptr;
    QSpinBox* m_maximum = nullptr;
    QPushButton* m_learn = nullptr;
    QLabel* m_hint = nullptr;
    QTimer* m_timer = nullptr;
    int m_selected = 0;
    std::uint32_t m_generation = ~0u;
    std::uint32_t m_portsGeneration = ~0u;
    bool m_showing = false; // widgets are being set from the panel: not a user's change
};
