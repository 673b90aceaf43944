/* Opens an EDF+ or BDF+ file with EDFlib (Debian's libedf), which refuses
 * files that break the format's header rules, and prints what it read:
 *   edflib_dump FILE SAMPLES
 * writes the physical samples of every signal, signal after signal, as
 * little-endian float64 to SAMPLES and prints tab-separated lines:
 *   filetype N                        0 EDF, 1 EDF+, 2 BDF, 3 BDF+
 *   start Y M D h m s subsecond_100ns
 *   record_100ns N
 *   signal LABEL UNIT TRANSDUCER SAMPLES_PER_RECORD SAMPLES_IN_FILE PMIN PMAX DMIN DMAX
 *   annotation ONSET_100NS DURATION TEXT
 * Exits 2 with "error N" when EDFlib refuses the file. */
#include <edflib.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s FILE SAMPLES\n", argv[0]);
        return 1;
    }
    static struct edf_hdr_struct hdr;
    if (edfopen_file_readonly(argv[1], &hdr, EDFLIB_READ_ALL_ANNOTATIONS) < 0) {
        printf("error\t%d\n", hdr.filetype);
        return 2;
    }
    printf("filetype\t%d\n", hdr.filetype);
    printf("start\t%d\t%d\t%d\t%d\t%d\t%d\t%lld\n", hdr.startdate_year, hdr.startdate_month, hdr.startdate_day,
           hdr.starttime_hour, hdr.starttime_minute, hdr.starttime_second, hdr.starttime_subsecond);
    printf("record_100ns\t%lld\n", hdr.datarecord_duration);
    FILE* out = fopen(argv[2], "wb");
    if (out == NULL) {
        perror(argv[2]);
        return 1;
    }
    for (int s = 0; s < hdr.edfsignals; s++) {
        const struct edf_param_struct* p = &hdr.signalparam[s];
        printf("signal\t%s\t%s\t%s\t%d\t%lld\t%.17g\t%.17g\t%d\t%d\n", p->label, p->physdimension, p->transducer,
               p->smp_in_datarecord, p->smp_in_file, p->phys_min, p->phys_max, p->dig_min, p->dig_max);
        double* buf = malloc(sizeof(double) * (size_t)(p->smp_in_file > 0 ? p->smp_in_file : 1));
        if (buf == NULL || edfread_physical_samples(hdr.handle, s, (int)p->smp_in_file, buf) != p->smp_in_file) {
            printf("error\tread of signal %d\n", s);
            return 2;
        }
        fwrite(buf, sizeof(double), (size_t)p->smp_in_file, out);
        free(buf);
    }
    fclose(out);
    for (long long k = 0; k < hdr.annotations_in_file; k++) {
        struct edf_annotation_struct a;
        if (edf_get_annotation(hdr.handle, (int)k, &a) == 0) {
            printf("annotation\t%lld\t%s\t%s\n", a.onset, a.duration, a.annotation);
        }
    }
    edfclose_file(hdr.handle);
    return 0;
}
