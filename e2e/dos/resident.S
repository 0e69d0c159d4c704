# Stand-ins for programs resident beside the DOS program, for its test
# build: one that takes a vector over after the program and chains to what
# it found there, and a driver on the timer's user hook (interrupt 1Ch)
# written for 16 bits, which keeps the 16-bit registers and changes the
# high halves of the 32-bit ones and FS and GS. Called from the script
# reader with the compiler's 32-bit frames (four bytes an argument).
        .code16
        .text

# The stand-in resident program: on to the handler it found.
StandIn:
        ljmp    *%cs:standInNext

# void StandInTakesOver(uint8_t number)
        .globl StandInTakesOver
StandInTakesOver:
        pushal
        pushw   %es
        pushw   %ds
        movb    40(%esp), %al
        movb    $0x35, %ah
        int     $0x21
        movw    %bx, %cs:standInNext
        movw    %es, %cs:standInNext+2
        pushw   %cs
        popw    %ds
        movb    $0x25, %ah
        movw    $StandIn, %dx
        int     $0x21
        popw    %ds
        popw    %es
        popal
        retl

# uint32_t StandInAddress(): the stand-in, segment high, offset low.
        .globl StandInAddress
StandInAddress:
        movw    %cs, %ax
        shll    $16, %eax
        movw    $StandIn, %ax
        retl

# uint32_t StandInFound(): the handler it chains to, as StandInAddress.
        .globl StandInFound
StandInFound:
        movl    %cs:standInNext, %eax
        retl

# void SetVector(uint8_t number, uint32_t handler), the handler as
# StandInAddress gives one.
        .globl SetVector
SetVector:
        pushal
        pushw   %ds
        movb    38(%esp), %al
        movw    42(%esp), %dx
        movw    44(%esp), %ds
        movb    $0x25, %ah
        int     $0x21
        popw    %ds
        popal
        retl

# The driver on the timer's user hook.
ChangingDriver:
        incl    %cs:changingCalls
        roll    $16, %eax
        movw    $0xA5A5, %ax
        roll    $16, %eax
        roll    $16, %ebx
        movw    $0xA5A5, %bx
        roll    $16, %ebx
        roll    $16, %ecx
        movw    $0xA5A5, %cx
        roll    $16, %ecx
        roll    $16, %edx
        movw    $0xA5A5, %dx
        roll    $16, %edx
        roll    $16, %esi
        movw    $0xA5A5, %si
        roll    $16, %esi
        roll    $16, %edi
        movw    $0xA5A5, %di
        roll    $16, %edi
        roll    $16, %ebp
        movw    $0xA5A5, %bp
        roll    $16, %ebp
        pushw   %ax
        movw    $0xF000, %ax
        movw    %ax, %fs
        movw    %ax, %gs
        popw    %ax
        ljmp    *%cs:changingNext

# void ChangingDriverTakesOver()
        .globl ChangingDriverTakesOver
ChangingDriverTakesOver:
        pushal
        pushw   %es
        pushw   %ds
        movl    $0, %cs:changingCalls
        movw    $0x351C, %ax
        int     $0x21
        movw    %bx, %cs:changingNext
        movw    %es, %cs:changingNext+2
        pushw   %cs
        popw    %ds
        movw    $0x251C, %ax
        movw    $ChangingDriver, %dx
        int     $0x21
        popw    %ds
        popw    %es
        popal
        retl

# uint32_t ChangingDriverGone(): the vector back as the driver found it;
# gives back how often the driver was called.
        .globl ChangingDriverGone
ChangingDriverGone:
        pushw   %ds
        pushw   %dx
        movw    $0x251C, %ax
        movw    %cs:changingNext, %dx
        movw    %cs:changingNext+2, %ds
        int     $0x21
        popw    %dx
        popw    %ds
        movl    %cs:changingCalls, %eax
        retl

# uint32_t HeldThroughTicks(uint32_t ticks): values held in EBX, ECX, EDX,
# ESI, EDI, EBP and FS, GS while the timer interrupt comes so many times;
# gives back a bit for each that came through changed, in that order
# (0: every one kept).
        .globl HeldThroughTicks
HeldThroughTicks:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %fs
        pushw   %gs
        movl    24(%esp), %eax
        addl    gTimerTicks, %eax
        movl    %eax, %cs:heldUntil
        movl    $0x12340001, %ebx
        movl    $0x23450002, %ecx
        movl    $0x34560003, %edx
        movl    $0x45670004, %esi
        movl    $0x56780005, %edi
        movl    $0x67890006, %ebp
        movw    $0x1357, %ax
        movw    %ax, %fs
        movw    $0x2468, %ax
        movw    %ax, %gs
        sti
1:      movl    gTimerTicks, %eax
        cmpl    %cs:heldUntil, %eax
        jb      1b
        xorl    %eax, %eax
        cmpl    $0x12340001, %ebx
        je      2f
        orb     $0x01, %al
2:      cmpl    $0x23450002, %ecx
        je      2f
        orb     $0x02, %al
2:      cmpl    $0x34560003, %edx
        je      2f
        orb     $0x04, %al
2:      cmpl    $0x45670004, %esi
        je      2f
        orb     $0x08, %al
2:      cmpl    $0x56780005, %edi
        je      2f
        orb     $0x10, %al
2:      cmpl    $0x67890006, %ebp
        je      2f
        orb     $0x20, %al
2:      movw    %fs, %bx
        cmpw    $0x1357, %bx
        je      2f
        orb     $0x40, %al
2:      movw    %gs, %bx
        cmpw    $0x2468, %bx
        je      2f
        orb     $0x80, %al
2:      popw    %gs
        popw    %fs
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .balign 4
standInNext:    .long 0
changingNext:   .long 0
changingCalls:  .long 0
heldUntil:      .long 0

        .section .note.GNU-stack, "", @progbits
