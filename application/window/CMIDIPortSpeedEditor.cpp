/*
 * Manages a table with one row per output port: its name, a combo box choosing DIN, unlimited or
 * another rate, and a spin box of bytes per second. setPorts builds the rows from the speeds
 * stored per port id. setPacing and choiceChanged keep the spin box consistent with the combo box.
 * pacing reads a row back, and apply writes each row that differs from what TMIDIPortSpeeds has
 * stored.
 */
#include "CMIDIPortSpeedEditor.h"

#include "TMIDIPortSpeeds.h"

#include <QComboBox>
#include <QHeaderView>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The column order must match the header labels set in the constructor.
constexpr int kNameColumn = 0;
constexpr int kChoiceColumn = 1;
constexpr int kRateColumn = 2;

} // namespace

CMIDIPortSpeedEditor::CMIDIPortSpeedEditor(QWidget* parent)
    : QWidget(parent)
    , m_table(new QTableWidget(0, 3, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    m_table->setObjectName(QStringLiteral("portSpeeds"));
    m_table->setHorizontalHeaderLabels({tr("Output port"), tr("Speed"), tr("Bytes per second")});
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(kChoiceColumn, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(kRateColumn, QHeaderView::ResizeToContents);
}

void CMIDIPortSpeedEditor::setPorts(const QList<TPort>& ports)
{
    m_ports = ports;
    // Dropping every row first also discards the previous cell widgets, so a second call starts
    // from an empty table.
    m_table->setRowCount(0);
    m_table->setRowCount(static_cast<int>(ports.size()));
    for (int row = 0; row < ports.size(); ++row) {
        auto* name = new QTableWidgetItem(ports[row].name);
        name->setToolTip(ports[row].name);
        m_table->setItem(row, kNameColumn, name);

        auto* choice = new QComboBox(m_table);
        choice->addItems({QString::fromLatin1(TMIDIPacing::kDinText), QString::fromLatin1(TMIDIPacing::kUnlimitedText),
                          tr("Other rate")});
        m_table->setCellWidget(row, kChoiceColumn, choice);

        auto* rate = new QSpinBox(m_table);
        rate->setRange(TMIDIPacing::kMinRate, TMIDIPacing::kMaxRate);
        rate->setSingleStep(1000);
        rate->setSuffix(tr(" B/s"));
        m_table->setCellWidget(row, kRateColumn, rate);

        setPacing(row, TMIDIPortSpeeds::load(ports[row].id));
        // Connected after setPacing, so loading the stored speed does not also run choiceChanged
        // through the signal. The lambda keeps its own copy of `row`.
        connect(choice, &QComboBox::currentIndexChanged, this, [this, row] { choiceChanged(row); });
    }
}

TMIDIPacing CMIDIPortSpeedEditor::pacing(int row) const
{
    auto* choice = qobject_cast<QComboBox*>(m_table->cellWidget(row, kChoiceColumn));
    auto* rate = qobject_cast<QSpinBox*>(m_table->cellWidget(row, kRateColumn));
    // A row without its widgets, such as an index out of range, reads as DIN.
    if (!choice || !rate)
        return TMIDIPacing::din();
    switch (choice->currentIndex()) {
    case Unlimited:
        return TMIDIPacing::unlimited();
    case Other:
        return TMIDIPacing::rate(rate->value());
    // Covers Din and also index -1, which a combo box reports when nothing is chosen.
    default:
        return TMIDIPacing::din();
    }
}

void CMIDIPortSpeedEditor::setPacing(int row, const TMIDIPacing& pacing)
{
    auto* choice = qobject_cast<QComboBox*>(m_table->cellWidget(row, kChoiceColumn));
    auto* rate = qobject_cast<QSpinBox*>(m_table->cellWidget(row, kRateColumn));
    if (!choice || !rate)
        return;
    const int index = !pacing.limited() ? Unlimited : pacing.isDin() ? Din : Other;
    // The rate is set before the index so that choosing Other keeps the stored number. For
    // example, 5000 B/s that is not DIN gives Other with the spin box at 5000. Unlimited puts
    // kDinRate there first, and choiceChanged then replaces it.
    rate->setValue(pacing.limited() ? pacing.bytesPerSecond : TMIDIPacing::kDinRate);
    choice->setCurrentIndex(index);
    // setCurrentIndex emits only when the index actually changes. The direct call makes sure the
    // spin box is refreshed even when the row already showed this choice.
    choiceChanged(row);
}

void CMIDIPortSpeedEditor::choiceChanged(int row)
{
    auto* choice = qobject_cast<QComboBox*>(m_table->cellWidget(row, kChoiceColumn));
    auto* rate = qobject_cast<QSpinBox*>(m_table->cellWidget(row, kRateColumn));
    if (!choice || !rate)
        return;
    // The number shows what the choice means; only "Other rate" lets the user type one.
    const bool wasNoLimit = !rate->specialValueText().isEmpty();
    // A non-empty special text means the row was showing Unlimited, because only that case sets
    // it. QSpinBox shows the text while the value sits at the minimum.
    rate->setSpecialValueText(QString());
    switch (choice->currentIndex()) {
    case Din:
        rate->setValue(TMIDIPacing::kDinRate);
        break;
    case Unlimited:
        rate->setSpecialValueText(tr("no limit"));
        rate->setValue(rate->minimum());
        break;
    default:
        // Leaving Unlimited for Other would otherwise keep the minimum rate. kDinRate is a
        // sensible number to start typing from. Coming from DIN, the number already equals
        // kDinRate.
        if (wasNoLimit)
            rate->setValue(TMIDIPacing::kDinRate);
        break;
    }
    rate->setEnabled(choice->currentIndex() == Other);
}

bool CMIDIPortSpeedEditor::apply()
{
    bool changed = false;
    for (int row = 0; row < m_ports.size(); ++row) {
        const TMIDIPacing wanted = pacing(row);
        // Rows that equal what is stored are not written, so a return of true means at least one
        // port's setting actually changed.
        if (TMIDIPortSpeeds::load(m_ports[row].id) == wanted)
            continue;
        TMIDIPortSpeeds::store(m_ports[row].id, wanted);
        changed = true;
    }
    return changed;
}
