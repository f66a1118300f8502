#pragma once

#include <testvale_host/core/export.h>
#include <testvale_host/core/host_status.h>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <state/provider_container.h>

class TestPanel;
class TestUpdateSection;
struct BenchPoll;

namespace testvale {

// The exam server's status, read at the first build and every poll period after it, and
// the control actions that change it.
class TESTVALE_CORE_EXPORT HostStatusController final : public state::AsyncNotifier<HostStatus> {
public:
    QCoro::Task<HostStatus> build() override;
    // Nothing on success, else the controlFailed message of the current catalogue.
    QCoro::Task<std::optional<QString>> control(QString action);

    // While this many status runs are still under way, a poll tick starts none.
    static constexpr int maxStatusRunsInFlight = 3;
    int statusRunsInFlight() const { return m_inFlight; }
    // Control actions started and not yet ended: a status they bring is the user's own doing.
    int actionsUnderway() const { return m_actions; }

private:
    // The tool's answer, as bytes; throws when the tool is missing or fails.
    QCoro::Task<QByteArray> _answer();
    QCoro::Task<HostStatus> _read();
    QCoro::Task<void> _refreshQuietly();
    void tick();

    // They bring in a status between polls, as a poll tick would.
    friend class ::TestPanel;
    friend class ::TestUpdateSection;
    friend struct ::BenchPoll; // the benchmark of an unchanged poll

    int m_inFlight = 0;
    int m_actions = 0;
    // The answer the shown status was read from: the same bytes again are the same status.
    QByteArray m_shownAnswer;
    // Runs are numbered as they start; an answer of a run older than the one shown is dropped.
    quint64 m_runsStarted = 0;
    quint64 m_answerShown = 0;
};

} // namespace testvale
