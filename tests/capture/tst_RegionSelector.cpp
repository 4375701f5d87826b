#include "capture/RegionSelector.h"

using namespace capturo;
using Handle = RegionSelector::Handle;

class RegionSelectorTest : public QObject
{
    Q_OBJECT

private:
    static RegionSelector dragged(RegionSelector selector, QPoint from, QPoint to)
    {
        selector.press(from, RegionSelector::handleMargin);
        selector.move(to);
        selector.release(to);
        return selector;
    }

private Q_SLOTS:
    void creatingKeepsBothPointsInside()
    {
        RegionSelector selector(QRect(0, 0, 100, 100));
        selector = dragged(selector, {10, 10}, {20, 15});
        QCOMPARE(selector.selection(), QRect(10, 10, 11, 6));
        QCOMPARE(selector.drag(), RegionSelector::Drag::None);
        // Dragging up and left, and past the bounds.
        selector.clear();
        selector = dragged(selector, {50, 50}, {-20, 30});
        QCOMPARE(selector.selection(), QRect(QPoint(0, 30), QPoint(50, 50)));
    }

    void aSmallMovementIsAClick()
    {
        RegionSelector selector(QRect(0, 0, 100, 100));
        selector.setSelection(QRect(60, 60, 10, 10));
        selector.press({10, 10}, 6);
        selector.move({12, 11});
        QVERIFY(selector.release({12, 11}));
        QCOMPARE(selector.selection(), QRect(60, 60, 10, 10));
        selector.press({10, 10}, 6);
        QVERIFY(!selector.release({14, 10}));
        QCOMPARE(selector.selection(), QRect(10, 10, 5, 1));
    }

    void hitTestPrefersCornersThenEdges_data()
    {
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<Handle>("expected");
        const QRect box(20, 20, 40, 30); // edges: left 20, right 60, top 20, bottom 50
        QTest::newRow("top-left") << box << QPoint(18, 22) << Handle::TopLeft;
        QTest::newRow("top-right") << box << QPoint(62, 17) << Handle::TopRight;
        QTest::newRow("bottom-right") << box << QPoint(60, 50) << Handle::BottomRight;
        QTest::newRow("bottom-left") << box << QPoint(14, 56) << Handle::BottomLeft;
        QTest::newRow("top") << box << QPoint(40, 26) << Handle::Top;
        QTest::newRow("bottom") << box << QPoint(40, 44) << Handle::Bottom;
        QTest::newRow("left") << box << QPoint(26, 35) << Handle::Left;
        QTest::newRow("right") << box << QPoint(66, 35) << Handle::Right;
        QTest::newRow("inside") << box << QPoint(40, 35) << Handle::Inside;
        QTest::newRow("outside") << box << QPoint(80, 35) << Handle::None;
        QTest::newRow("beyond margin") << box << QPoint(40, 13) << Handle::None;
        QTest::newRow("narrow: left wins")
            << QRect(20, 20, 10, 30) << QPoint(18, 35) << Handle::Left;
        QTest::newRow("empty selection") << QRect() << QPoint(0, 0) << Handle::None;
    }

    void hitTestPrefersCornersThenEdges()
    {
        QFETCH(QRect, selection);
        QFETCH(QPoint, point);
        QFETCH(Handle, expected);
        RegionSelector selector;
        selector.setSelection(selection);
        QCOMPARE(selector.hitTest(point, 6), expected);
    }

    void movingAgainstTheEdgeKeepsTheSize()
    {
        RegionSelector selector(QRect(0, 0, 100, 100));
        selector.setSelection(QRect(40, 30, 20, 30));
        selector = dragged(selector, {50, 45}, {150, -45});
        QCOMPARE(selector.selection(), QRect(80, 0, 20, 30));
    }

    void resizingFlipsAndCuts()
    {
        RegionSelector selector(QRect(0, 0, 100, 100));
        selector.setSelection(QRect(20, 20, 40, 30));
        // The left edge (x 20) dragged to x 70 crosses the right edge (x 60): flipped.
        RegionSelector flipped = dragged(selector, {20, 35}, {70, 35});
        QCOMPARE(flipped.selection(), QRect(QPoint(60, 20), QPoint(69, 49)));
        // Ending exactly on the right edge leaves nothing.
        QVERIFY(dragged(selector, {20, 35}, {60, 35}).selection().isNull());
        // Past the desktop's edge the selection is cut there.
        QCOMPARE(dragged(selector, {60, 50}, {130, 80}).selection(),
                 QRect(QPoint(20, 20), QPoint(99, 79)));
    }

    void nudgeMovesOrResizes()
    {
        RegionSelector selector(QRect(0, 0, 100, 100));
        selector.nudge(5, 5, false);
        QVERIFY(selector.selection().isEmpty());
        selector.setSelection(QRect(95, 10, 1, 5));
        selector.nudge(-1, 0, true);
        QCOMPARE(selector.selection(), QRect(95, 10, 1, 5));
        selector.nudge(10, 0, false);
        QCOMPARE(selector.selection(), QRect(99, 10, 1, 5));
        selector.nudge(10, 2, true);
        QCOMPARE(selector.selection(), QRect(99, 10, 1, 7));
    }

    void setSelectionNormalisesAndClips()
    {
        RegionSelector selector(QRect(0, 0, 100, 100));
        // Corners given the wrong way round.
        selector.setSelection(QRect(QPoint(50, 50), QPoint(-10, -10)));
        QCOMPARE(selector.selection(), QRect(0, 0, 50, 50));
        RegionSelector unbounded;
        unbounded.setSelection(QRect(-50, -50, 10, 10));
        QCOMPARE(unbounded.selection(), QRect(-50, -50, 10, 10));
    }
};

QTEST_GUILESS_MAIN(RegionSelectorTest)
#include "tst_RegionSelector.moc"
