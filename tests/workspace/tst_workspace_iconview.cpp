// The icon view as the user sees it: captions painted under the icons, tool tips, and icon
// positions kept through a document.
#include "TWorkspaceFixture.h"

#include "CWorkspace.h"
#include "TWorkspaceDocument.h"
#include "TWorkspaceListModel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QHelpEvent>
#include <QImage>
#include <QToolTip>
#include <QtEndian>

namespace {

// Pixels of the caption strip under the icon of `index` that are text (dark) and
// background (white).
struct TCaptionPixels
{
    // text counts dark pixels and white counts exactly white ones. textLeft starts at INT_MAX and
    // textRight at -1, so the first dark pixel sets both, and textRight == -1 means no text was
    // found.
    int text = 0;
    int white = 0;
    int textLeft = INT_MAX;
    int textRight = -1;
};

// Scans from iconBottom down to the item's bottom and across its width, clipped to the image. A
// pixel counts as text when all three channels are below 90 and as background only when it is
// exactly white. Anti-aliased pixels in between are counted as neither.
TCaptionPixels captionPixels(const QImage& image, const QRect& item, int iconBottom)
{
    TCaptionPixels p;
    for (int y = iconBottom; y <= item.bottom() && y < image.height(); ++y)
        for (int x = item.left(); x <= item.right() && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 90 && c.green() < 90 && c.blue() < 90) {
                ++p.text;
                p.textLeft = qMin(p.textLeft, x);
                p.textRight = qMax(p.textRight, x);
            } else if (c == Qt::white) {
                ++p.white;
            }
        }
    return p;
}

// The icon position written in the record of the component named "Synth".
QPoint iconPositionOfSynth(const QByteArray& document)
{
    // Each of the five characters is written as a zero byte followed by the character. This
    // matches QDataStream's big-endian UTF-16 form of a QString, so the search finds the name as
    // it is stored, after the given leading bytes.
    QByteArray name = QByteArray::fromHex("00000003 0000000a");
    for (char c : QByteArray("Synth"))
        name.append('\0').append(c);
    const int at = document.indexOf(name);
    if (at < 0)
        return QPoint(-2, -2);
    // After the name: editor open (typed int, 8 bytes), editor geometry (typed rect, 20).
    const int point = at + name.size() + 8 + 20;
    if (qFromBigEndian<quint32>(document.constData() + point) != 14)
        return QPoint(-3, -3);
    return QPoint(qFromBigEndian<qint32>(document.constData() + point + 4),
                  qFromBigEndian<qint32>(document.constData() + point + 8));
}

} // namespace

class IconViewTest : public WorkspaceFixture
{
protected:
    void SetUp() override
    {
        WorkspaceFixture::SetUp();
        // The window is sized and shown so the viewport has real geometry to lay out and grab.
        window->resize(600, 400);
        window->show();
    }

    QImage render()
    {
        // Processing events first lets pending layout and painting finish. RGB32 gives every pixel
        // an opaque color for the comparisons in captionPixels.
        QCoreApplication::processEvents();
        return window->iconView()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QRect itemRect(CKAVWrapper* w)
    {
        TWorkspaceListModel* model = window->iconView()->workspaceModel();
        return window->iconView()->visualRect(model->indexOf(w));
    }

    QByteArray saveWindow()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        EXPECT_EQ(window->saveViaStream(out, 0), 0);
        return buffer.data();
    }

    void loadWindow(QByteArray bytes)
    {
        // Each case in IconPositionsSurviveLoadingAndSaving expects exactly one component after
        // loading, which depends on this erase.
        window->eraseCurrentDocument();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        EXPECT_EQ(window->loadViaStream(in, 0), 0);
    }

    // A document of one component whose icon is at `pos`, written without any window.
    QByteArray documentWithIconAt(const QPoint& pos)
    {
        // Builds the document from a CWorkspace with no window, so the stored position is exactly
        // the one set here and no view changes it before saving.
        CWorkspace workspace;
        CKAVWrapper* w = workspace.addComponent(plugin(TestBundles::kProbe), "Synth");
        EXPECT_NE(w, nullptr);
        w->setIconPosition(pos);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        TWorkspaceDocument document(workspace);
        document.saveViaStream2(out, true, false, false);
        return buffer.data();
    }
};

TEST_F(IconViewTest, CaptionsArePaintedInBlackOnWhiteUnderTheIcons)
{
    // The names cover a plain name, one with non-ASCII characters and a single letter. Each must
    // give at least 8 dark and 20 white pixels below item.top() + 96, the offset used as the
    // bottom of the icon.
    const QStringList names = {"Synth", QString::fromUtf8("Mélodie Ω"), "S"};
    QList<CKAVWrapper*> wrappers;
    for (const QString& name : names)
        wrappers << add(name);
    const QImage image = render();
    for (int i = 0; i < names.size(); ++i) {
        const QRect item = itemRect(wrappers[i]);
        ASSERT_TRUE(item.isValid()) << qPrintable(names[i]);
        const TCaptionPixels p = captionPixels(image, item, item.top() + 96);
        EXPECT_GE(p.text, 8) << "no caption text drawn for " << qPrintable(names[i]);
        EXPECT_GE(p.white, 20) << "no white caption background for " << qPrintable(names[i]);
    }
}

TEST_F(IconViewTest, LongNamesAreElidedInsideTheirItemAndShownWholeInTheToolTip)
{
    const QString longName = "A component name far too long to fit under one icon";
    CKAVWrapper* w = add(longName);
    const QImage image = render();
    const QRect item = itemRect(w);
    // A long name must be elided: the item stays at most 140 pixels wide, and its dark pixels stay
    // between the item's left and right edges.
    EXPECT_LE(item.width(), 140) << "a long name must not widen its item without bound";
    const TCaptionPixels p = captionPixels(image, item, item.top() + 96);
    EXPECT_GE(p.text, 8);
    EXPECT_GE(p.textLeft, item.left());
    EXPECT_LE(p.textRight, item.right());

    TWorkspaceListModel* model = window->iconView()->workspaceModel();
    EXPECT_EQ(model->data(model->indexOf(w), Qt::ToolTipRole).toString(), longName);
    QWidget* viewport = window->iconView()->viewport();
    // A ToolTip help event at the item's center, sent to the viewport, must show the whole name.
    // hideText keeps the tip from lasting into later tests.
    QHelpEvent help(QEvent::ToolTip, item.center(), viewport->mapToGlobal(item.center()));
    QCoreApplication::sendEvent(viewport, &help);
    EXPECT_EQ(QToolTip::text(), longName);
    QToolTip::hideText();
}

TEST_F(IconViewTest, IconPositionsSurviveLoadingAndSaving)
{
    // A stored (0,0) stays (0,0), so the origin is not treated as unset. A stored (-1,-1) comes
    // back as (8,8), both in the view and in the document saved afterwards.
    struct Case { QPoint stored; QPoint saved; };
    const Case cases[] = {
        {QPoint(150, 60), QPoint(150, 60)},
        {QPoint(0, 0), QPoint(0, 0)},   // to the origin
        {QPoint(-1, -1), QPoint(8, 8)}, // where the view puts the first icon
    };
    for (const Case& c : cases) {
        loadWindow(documentWithIconAt(c.stored));
        ASSERT_EQ(window->wrappers().size(), 1);
        EXPECT_EQ(window->iconView()->iconPosition(window->wrappers()[0]), c.saved) << c.stored.x();
        EXPECT_EQ(iconPositionOfSynth(saveWindow()), c.saved) << c.stored.x();
    }
}

TEST_F(IconViewTest, PlacedIconsStayThroughResizingUntilTheNextArrangement)
{
    loadWindow(documentWithIconAt(QPoint(150, 60)));
    CKAVWrapper* w = window->wrappers().value(0);
    ASSERT_NE(w, nullptr);
    window->resize(700, 500);
    render();
    // A new layout after the resize must leave a loaded, placed icon at (150, 60). Only
    // rearrangeIcons moves it to (8,8), and that is also what gets saved.
    window->iconView()->doItemsLayout(); // what a resize of the view leads to
    EXPECT_EQ(window->iconView()->iconPosition(w), QPoint(150, 60));

    window->rearrangeIcons();
    render();
    EXPECT_EQ(window->iconView()->iconPosition(w), QPoint(8, 8));
    EXPECT_EQ(iconPositionOfSynth(saveWindow()), QPoint(8, 8));
}
