// Registers the scripts of the licence quiz, the exam screen and the road-sign pages.
#include "platform/core/reflect.h"
#include "quiz/ExamScript.h"
#include "quiz/Questions.h"
#include "quiz/SaveJsonData.h"
#include "quiz/SignDetail.h"
#include "quiz/SignPageScript.h"

void registerQuizScripts() {
    ll::registerClass<SaveJsonData>("SaveJsonData");
    ll::registerClass<Questions>("Questions");
    ll::registerClass<SignDetail>("SignDetail");
    ll::registerClass<SignPageScript>("SignPageScript");
    ll::registerClass<ExamScript>("ExamScript");
}
