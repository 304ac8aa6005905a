#pragma once

#include "strings/l.h"
#include "support/session_fixture.h"
#include "ui/main_window.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <functional>
#include <memory>
#include <vector>

// The real window, offscreen, on a session: its items found by object name, pressed, hovered and typed
// into as a person would. The executable runs a QGuiApplication on the offscreen platform (window_main).
class WindowFixture {
  public:
    // Builds and shows the window on `session`; false when it could not be built.
    bool open(Session& session, const WindowButtonLayout& buttons = {}) {
        window_ = loadMainWindow(engine_, session, buttons);
        if (!window_) return false;
        window_->show();
        window_->requestActivate();
        return QTest::qWaitForWindowExposed(window_.get()) && QTest::qWaitForWindowActive(window_.get());
    }

    QQuickWindow& window() { return *window_; }

    // Every item of that name, in the order the item tree holds them (popups included).
    std::vector<QQuickItem*> items(const QString& name) const {
        std::vector<QQuickItem*> found;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (item->objectName() == name) found.push_back(item);
            for (QQuickItem* child : item->childItems()) visit(child);
        };
        visit(window_->contentItem());
        return found;
    }
    // The one visible item of that name, else the first of any visibility, else null.
    QQuickItem* item(const QString& name) const {
        const auto all = items(name);
        for (QQuickItem* candidate : all)
            if (candidate->isVisible()) return candidate;
        return all.empty() ? nullptr : all.front();
    }
    QString text(const QString& name) const {
        const QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    bool shown(const QString& name) const {
        const QQuickItem* found = item(name);
        return found && found->isVisible();
    }

    // Where the item is drawn: an item shown a moment ago (an entry a menu has just taken in) is only
    // put in its place when the window next lays itself out.
    QPoint centre(const QQuickItem* item) const {
        QQuickTest::qWaitForPolish(window_.get());
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(const QQuickItem* item) {
        QTest::mouseClick(window_.get(), Qt::LeftButton, {}, centre(item));
        QCoreApplication::processEvents();
    }
    void click(const QString& name) { click(item(name)); }
    void hover(const QQuickItem* item) {
        QTest::mouseMove(window_.get(), centre(item));
        QCoreApplication::processEvents();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window_.get(), key, modifiers);
        QCoreApplication::processEvents();
    }

    // Every visible text of the window, with the item that draws it.
    std::vector<std::pair<QQuickItem*, QString>> visibleTexts() const {
        std::vector<std::pair<QQuickItem*, QString>> texts;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (!item->isVisible()) return;
            if (item->inherits("QQuickText")) texts.emplace_back(item, item->property("text").toString());
            for (QQuickItem* child : item->childItems()) visit(child);
        };
        visit(window_->contentItem());
        return texts;
    }

  private:
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_; // before the engine goes
};

// A window test: a session on fakes (SessionTest) and its window, in English unless a test says otherwise.
class WindowTest : public SessionTest {
  protected:
    void SetUp() override {
        L::forced = "en";
        session = makeSession();
        ASSERT_TRUE(ui.open(*session));
    }
    void TearDown() override { L::forced.reset(); }

    // Analyses a take of songs of these lengths (seconds, each at least the shortest song) into review.
    void reviewSongs(const std::vector<double>& seconds) {
        review(*session, writeTake("take.wav", seconds));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<Session> session;
    WindowFixture ui; // after the session: the window goes first
};
