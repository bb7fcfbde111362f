#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace testing {

class FakeCoordinatorService;
class FakeHttpService;

// Two preview listeners in the coordinator's pool of "talvik": release
// notes in markdown and a chart as PNG, each an HTTPS host of its own on
// loopback. Their certificate comes from an authority made at start, which
// the client trusts through its installation file; nothing else does.
class StandInPreviews
{
public:
    explicit StandInPreviews(FakeCoordinatorService &coordinator);
    ~StandInPreviews();
    StandInPreviews(const StandInPreviews &) = delete;
    StandInPreviews &operator=(const StandInPreviews &) = delete;

    // The authority's certificate as PEM.
    QByteArray authorityPem() const;
    FakeHttpService &notes() { return *m_notes; }
    FakeHttpService &chart() { return *m_chart; }

private:
    QByteArray m_authorityPem;
    std::unique_ptr<FakeHttpService> m_notes;
    std::unique_ptr<FakeHttpService> m_chart;
};

} // namespace testing
