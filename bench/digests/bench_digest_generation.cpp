// Times a whole generation against a client that answers at once: 1.5 MB then
// 3 MB of text must take at most 2.2 times as long; a resume with every note
// in the cache must send exactly the final request.
#include "BenchText.h"
#include "LanguageModel/LLMClient.h"
#include "LirabelUI/digests/DigestGenerator.h"
#include "LirabelUI/digests/DigestNotesCache.h"
#include "bench/BenchReport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>

namespace {

// Answers every request at once with short notes or a short script.
class InstantClient final : public LanguageModel::LLMClient
{
public:
    const LanguageModel::LLMDescriptor &descriptor() const override { return m_descriptor; }
    LanguageModel::LLMResponse complete(
        const LanguageModel::LLMRequest &request, std::stop_token) const override
    {
        // complete() is const, so the counter must be mutable to change here; being atomic, it
        // loses no count if requests arrive from several threads.
        ++calls;
        // The output cap alone decides the reply: a request capped at 2000 tokens gets notes, any
        // other gets the script. FailingFinal tests the same number, so both must change together
        // if the cap of a notes request changes.
        return { request.maxOutputTokens == 2000 ? QStringLiteral("Notes brèves.")
                                                 : QStringLiteral("Le script."),
            qint64(request.user.size() / 4), 20, false };
    }
    mutable std::atomic<int> calls = 0;

private:
    LanguageModel::LLMDescriptor m_descriptor { QStringLiteral("bench"), QStringLiteral("bench"),
        QStringLiteral("bench"), LanguageModel::LLMDescriptor::Location::localNetwork, {}, {} };
};

const DigestPlan plan { DigestScope::wholeBook, DigestFormat::chapter, DigestAngle::faithful };

void generate(const std::shared_ptr<InstantClient> &client, const QString &text,
    std::shared_ptr<DigestNotesCache> cache = nullptr)
{
    // Nothing is caught here, so a generation that throws ends the benchmark instead of being
    // timed as a quick run.
    DigestGenerator(client, 24000, std::move(cache))
        .generate(plan, 1, QStringLiteral("Bench"), std::nullopt, text, QStringLiteral("fr"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    auto client = std::make_shared<InstantClient>();
    const QString half = benchBook(1'500'000);
    const QString full = benchBook(3'000'000);
    const double halfTime = bestOf(3, [&] { generate(client, half); });
    const double fullTime = bestOf(3, [&] { generate(client, full); });
    // Only the ratio is judged, so the speed of the machine largely cancels out: 100 ms then 210
    // ms gives 2.10 and passes, 100 ms then 230 ms gives 2.30 and fails.
    const double ratio = fullTime / halfTime;
    std::printf("generation: 1.5 MB %.1f ms, 3 MB %.1f ms\n", halfTime, fullTime);
    const bool linear = BenchReport::line(
        "generation, time of 3 MB / time of 1.5 MB", BenchReport::number(ratio, 2), "<= 2.20", ratio <= 2.2);

    // A failed attempt leaves every note; the resume needs the final request only.
    QTemporaryDir dir;
    auto cache = std::make_shared<DigestNotesCache>(dir.path());
    // Wraps an InstantClient of its own, so the requests of the failed attempt never reach
    // client->calls. It hands on that client's descriptor, so both attempts present the same
    // model.
    class FailingFinal final : public LanguageModel::LLMClient
    {
    public:
        const LanguageModel::LLMDescriptor &descriptor() const override { return inner.descriptor(); }
        LanguageModel::LLMResponse complete(
            const LanguageModel::LLMRequest &request, std::stop_token stop) const override
        {
            auto response = inner.complete(request, stop);
            // Notes come back whole; every other reply is marked as cut short, which spoils the
            // final request while leaving the notes usable.
            response.wasTruncated = request.maxOutputTokens != 2000;
            return response;
        }
        InstantClient inner;
    };
    try {
        DigestGenerator(std::make_shared<FailingFinal>(), 24000, cache)
            .generate(plan, 1, QStringLiteral("Bench"), std::nullopt, full, QStringLiteral("fr"));
    } catch (const std::exception &) {
    }
    // The timed runs above counted on this same client, so the count restarts here. The resume
    // must then run once only: a second run would add its own requests to the total compared with
    // 1.
    client->calls = 0;
    const double resumeTime = bestOf(1, [&] { generate(client, full, cache); });
    std::printf("resume with every note cached: %.1f ms\n", resumeTime);
    const bool resumed = BenchReport::line("resume with every note cached, requests",
        std::to_string(int(client->calls)), "1", client->calls == 1);
    // The two checks are independent, and both lines are reported before either can fail the
    // process.
    return linear && resumed ? 0 : 1;
}
