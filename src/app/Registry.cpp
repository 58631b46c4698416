/*
 * Builds and tears down the program's windows behind the global form pointers. Creation runs from
 * Form1 to Form11 and destruction runs backwards, and a failed creation goes through the same
 * teardown before the error is rethrown.
 */
#include "app/Registry.h"

#include "app/Unit1.h"
#include "app/Unit10.h"
#include "records/Unit2.h"
#include "records/Unit3.h"
#include "records/Unit4.h"
#include "records/Unit5.h"
#include "records/Unit6.h"
#include "records/Unit7.h"
#include "records/Unit8.h"
#include "records/Unit9.h"
#include "report/Unit11.h"

QWidget* createForms()
{
    try {
        Form1 = new TForm1;
        Form2 = new TForm2;
        Form3 = new TForm3;
        Form4 = new TForm4;
        Form5 = new TForm5;
        Form6 = new TForm6;
        Form7 = new TForm7;
        Form8 = new TForm8;
        Form9 = new TForm9;
        Form10 = new TForm10;
        Form11 = new TForm11;
    } catch (...) {
        destroyForms();
        throw;
    }
    return Form1;
}

namespace {
// Takes the pointer by reference so that the global itself becomes null; repeating the call, or
// passing a form never created, does nothing.
template <typename T>
void destroy(T*& form)
{
    delete form;
    form = nullptr;
}
} // namespace

void destroyForms()
{
    destroy(Form11);
    destroy(Form10);
    destroy(Form9);
    destroy(Form8);
    destroy(Form7);
    destroy(Form6);
    destroy(Form5);
    destroy(Form4);
    destroy(Form3);
    destroy(Form2);
    destroy(Form1);
}
