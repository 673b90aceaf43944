/* EDFlib (Debian's libedf) reading and writing the same recording, the limit
 * files_bench.m measures vx_load and vx_save of EDF+/BDF+ against:
 *   edflib_bench FILE OUT
 * reads every signal of FILE (an EDF+ or BDF+ file vx_save wrote) whole as
 * physical values, its annotations too, then writes the same signals with
 * the same record length, ranges and annotations as OUT (EDF+ or BDF+ as
 * FILE is), one record of physical samples of each signal in turn. Prints
 * "read_s write_s": the seconds of each, the reader's from opening FILE to
 * having every sample, the writer's from opening OUT to its close. */
#include <edflib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_s(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s FILE OUT\n", argv[0]);
        return 1;
    }
    static struct edf_hdr_struct hdr;
    double began = now_s();
    if (edfopen_file_readonly(argv[1], &hdr, EDFLIB_READ_ALL_ANNOTATIONS) < 0) {
        fprintf(stderr, "EDFlib cannot open %s: %d\n", argv[1], hdr.filetype);
        return 2;
    }
    int handle = hdr.handle;
    int signals = hdr.edfsignals;
    long long samples = hdr.signalparam[0].smp_in_file;
    double** data = malloc(sizeof(double*) * (size_t)signals);
    for (int s = 0; s < signals; s++) {
        data[s] = malloc(sizeof(double) * (size_t)samples);
        if (hdr.signalparam[s].smp_in_file != samples ||
            edfread_physical_samples(handle, s, (int)samples, data[s]) != samples) {
            fprintf(stderr, "EDFlib cannot read signal %d of %s\n", s, argv[1]);
            return 2;
        }
    }
    long long notes = hdr.annotations_in_file;
    struct edf_annotation_struct* annotations = malloc(sizeof(struct edf_annotation_struct) * (size_t)(notes + 1));
    for (long long k = 0; k < notes; k++) {
        edf_get_annotation(handle, (int)k, &annotations[k]);
    }
    double read_s = now_s() - began;

    int per_record = hdr.signalparam[0].smp_in_datarecord;
    long long records = samples / per_record;
    began = now_s();
    int filetype = hdr.filetype == EDFLIB_FILETYPE_BDFPLUS ? EDFLIB_FILETYPE_BDFPLUS : EDFLIB_FILETYPE_EDFPLUS;
    int out = edfopen_file_writeonly(argv[2], filetype, signals);
    if (out < 0) {
        fprintf(stderr, "EDFlib cannot create %s: %d\n", argv[2], out);
        return 2;
    }
    /* the record length in units of 10 us, as EDFlib takes it */
    int ok = edf_set_datarecord_duration(out, (int)(hdr.datarecord_duration / 100)) == 0;
    for (int s = 0; ok && s < signals; s++) {
        struct edf_param_struct* p = &hdr.signalparam[s];
        ok = edf_set_samplefrequency(out, s, p->smp_in_datarecord) == 0 &&
             edf_set_physical_maximum(out, s, p->phys_max) == 0 && edf_set_physical_minimum(out, s, p->phys_min) == 0 &&
             edf_set_digital_maximum(out, s, p->dig_max) == 0 && edf_set_digital_minimum(out, s, p->dig_min) == 0 &&
             edf_set_label(out, s, p->label) == 0 && edf_set_physical_dimension(out, s, p->physdimension) == 0;
    }
    for (long long r = 0; ok && r < records; r++) {
        for (int s = 0; ok && s < signals; s++) {
            ok = edfwrite_physical_samples(out, data[s] + r * per_record) == 0;
        }
    }
    for (long long k = 0; ok && k < notes; k++) {
        /* onsets in units of 100 ns from the file's start, EDFlib's writer in 100 us */
        ok = edfwrite_annotation_utf8(out, annotations[k].onset / 1000, -1, annotations[k].annotation) == 0;
    }
    if (edfclose_file(out) != 0 || !ok) {
        fprintf(stderr, "EDFlib refused to write %s\n", argv[2]);
        return 2;
    }
    double write_s = now_s() - began;
    edfclose_file(handle);
    printf("%.6f %.6f\n", read_s, write_s);
    return 0;
}
