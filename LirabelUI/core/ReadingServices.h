#pragma once

class AnnotationStore;
class AppSettings;
class DigestStore;
class DrivingMode;
class PDFMarkupStore;
class ReaderPreferencesStore;
class ReadingLocationStore;
class ReadingStatsStore;
class SentenceTranslator;
class SignatureStore;
class VocabularyStore;
namespace LanguageModel {
class UsageMeter;
}

// The long-lived services the screens work with, handed over in one value.
// The application owns every one of them; copies share the same objects, and
// a new connection gives a new bundle in which only some members changed.
struct ReadingServices {
    ReadingLocationStore *locations = nullptr;
    SentenceTranslator *translator = nullptr;
    VocabularyStore *vocabulary = nullptr;
    DigestStore *digests = nullptr;
    LanguageModel::UsageMeter *usage = nullptr;
    AppSettings *settings = nullptr;
    ReaderPreferencesStore *readerPreferences = nullptr;
    DrivingMode *driving = nullptr;
    AnnotationStore *annotations = nullptr;
    ReadingStatsStore *stats = nullptr;
    PDFMarkupStore *markup = nullptr;
    SignatureStore *signatures = nullptr;
};
