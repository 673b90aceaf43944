/* Writes an EDF+ file with EDFlib (Debian's libedf) as a program that holds
 * its texts in Latin-1 does: the label, unit and annotation texts handed over
 * as Latin-1 bytes ("µV" as the byte 0xB5):
 *   edflib_write FILE
 * Two signals at 100 Hz for 3 s: Fp1 = 20 sin(2 pi 5 t), Fp2 = -15 + 10 cos(2 pi 3 t),
 * in a physical range of -3276.8 .. 3276.7 over the whole digital range.
 * EDFlib turns header texts into ASCII ("µV" becomes "uV") and writes
 * annotation texts given to edfwrite_annotation_utf8 as they are, so the TALs
 * hold the Latin-1 bytes: "café µV" at 0.5 s and "Stim Ä" at 1.25 s for 0.5 s. */
#include <edflib.h>
#include <math.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 1;
    }
    const int rate = 100;
    const double pi = 3.14159265358979323846;
    int handle = edfopen_file_writeonly(argv[1], EDFLIB_FILETYPE_EDFPLUS, 2);
    if (handle < 0) {
        fprintf(stderr, "edfopen_file_writeonly: %d\n", handle);
        return 2;
    }
    const char* labels[2] = {"Fp1", "Fp2"};
    int ok = edf_set_startdatetime(handle, 2025, 3, 5, 10, 34, 56) == 0;
    for (int s = 0; s < 2; s++) {
        ok = ok && edf_set_samplefrequency(handle, s, rate) == 0 && edf_set_physical_maximum(handle, s, 3276.7) == 0 &&
             edf_set_physical_minimum(handle, s, -3276.8) == 0 && edf_set_digital_maximum(handle, s, 32767) == 0 &&
             edf_set_digital_minimum(handle, s, -32768) == 0 && edf_set_label(handle, s, labels[s]) == 0 &&
             edf_set_physical_dimension(handle, s, "\xb5V") == 0;
    }
    double samples[100];
    for (int second = 0; ok && second < 3; second++) {
        for (int s = 0; ok && s < 2; s++) {
            for (int k = 0; k < rate; k++) {
                double t = second + (double)k / rate;
                samples[k] = s == 0 ? 20 * sin(2 * pi * 5 * t) : -15 + 10 * cos(2 * pi * 3 * t);
            }
            ok = edfwrite_physical_samples(handle, samples) == 0;
        }
    }
    ok = ok && edfwrite_annotation_utf8(handle, 5000, -1, "caf\xe9 \xb5V") == 0 &&
         edfwrite_annotation_utf8(handle, 12500, 5000, "Stim \xc4") == 0;
    if (edfclose_file(handle) != 0 || !ok) {
        fprintf(stderr, "EDFlib refused to write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
