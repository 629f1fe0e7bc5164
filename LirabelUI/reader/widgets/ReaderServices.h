#pragma once

#include <memory>

class AppSettings;
class DigestStore;
class DrivingMode;
class OnDeviceTranslator;
class PDFMarkupStore;
class ReaderPreferencesStore;
class ReadingLocationStore;
class ReadingStatsStore;
class SentenceTranslator;
class SignatureStore;
class TranslationCache;
class VocabularyStore;
namespace LanguageModel {
class UsageMeter;
}

// The long-lived stores the reader screen works with, made and owned by the
// composition root. Any of them may be missing; the reader then leaves out
// what needs it.
struct ReaderServices {
    ReadingLocationStore *locations = nullptr;
    AppSettings *settings = nullptr;
    ReaderPreferencesStore *readerPreferences = nullptr;
    SentenceTranslator *translator = nullptr;
    std::shared_ptr<TranslationCache> translationCache;
    std::shared_ptr<OnDeviceTranslator> onDeviceTranslator;
    VocabularyStore *vocabulary = nullptr;
    ReadingStatsStore *stats = nullptr;
    PDFMarkupStore *markup = nullptr;
    SignatureStore *signatures = nullptr;
    DigestStore *digests = nullptr;
    LanguageModel::UsageMeter *usage = nullptr;
    // The application's one driving mode; the car-mode item is shown only with it.
    DrivingMode *driving = nullptr;
};
